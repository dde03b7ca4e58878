// The sound windows (Qt offscreen, sound on the null device): binding the sound library window to a
// library of 2,000 samples, beside a bare QListWidget filled with the same 2,000 names; and the
// ambient sound window's refresh of 50 threads of 20 sounds each (bound, then every thread shown
// in turn), beside bare QListWidgets filled with the same thread list and the 50 sound lists.
#include <benchmark/benchmark.h>

#include <QListWidget>
#include <QStringList>

#include "editor/environment/ambient_sound_form.h"
#include "editor/environment/sound_library_forms.h"
#include "editor_bench_folder.h"
#include "forms/convert.h"
#include "game/environment/ambient_threads.h"
#include "game/environment/sound_library.h"
#include "rtl/format.h"

namespace {

// Two window benchmarks are each paired with a baseline that puts the same names into bare list
// widgets, so the gap between a pair is what the window adds. All four draw on one fixture, built
// on first use and only read by the baselines. Within a pair both sides report the same item count
// per iteration, which makes their rates comparable. The window benchmarks check the list counts
// once the timed loop has ended.
constexpr Integer cSamples = 2000, cThreads = 50, cSoundsPerThread = 20;

struct TSoundBench
{
  TSoundBench()
  {
    for (Integer I = 0; I < cSamples; ++I)
      Library.Samples()->AddSample()->SetName("Sample_" + IntToStr(I));
    // Threads gets the address of Small while it is still empty; the samples added next carry the
    // same names, Sound_0 to Sound_19, that every thread then lists.
    Threads.SetSoundLibrary(&Small);
    for (Integer I = 0; I < cSoundsPerThread; ++I)
      Small.Samples()->AddSample()->SetName("Sound_" + IntToStr(I));
    for (Integer T = 0; T < cThreads; ++T) {
      TXAmbientThreadItem* Thread = Threads.AddThread("Thread_" + IntToStr(T));
      for (Integer S = 0; S < cSoundsPerThread; ++S)
        Thread->Sounds()->AddSound("Sound_" + IntToStr(S));
    }
  }
  TEditorBenchFolder Folder{"tervane-sound-bench"};   // made first, gone last
  TXSoundLibrary Library{nullptr};
  TXSoundLibrary Small{nullptr};
  // Declared after Small and so destroyed before it, as it was given that library's address.
  TXAmbientThreadCollection Threads;
};

// The static is built by the first call, which each benchmark makes ahead of its timed loop, so
// filling the libraries is never measured.
TSoundBench& SoundBench()
{
  static TSoundBench Bench;
  return Bench;
}

void BM_SoundLibraryWindowBind2000(benchmark::State& AState)
{
  TSoundBench& B = SoundBench();
  TFormSoundLibrary* Form = GetFormSoundLibrary();
  for (auto _ : AState) {
    Form->SetClassSoundLibrary(&B.Library);
    benchmark::DoNotOptimize(Form->ListBoxSoundLibrary->count());
  }
  if (Form->ListBoxSoundLibrary->count() != cSamples)
    AState.SkipWithError("the list does not hold every sample");
  AState.SetItemsProcessed(AState.iterations() * cSamples);
}
BENCHMARK(BM_SoundLibraryWindowBind2000)->Unit(benchmark::kMillisecond);

// The names are read and converted anew in each iteration, so the baseline pays for the text
// conversion as well as the list. Without the clear, addItems would append and the second
// iteration would end at 4,000 rows.
void BM_SoundLibraryBareListFill2000(benchmark::State& AState)
{
  TSoundBench& B = SoundBench();
  QListWidget List;
  for (auto _ : AState) {
    QStringList Names;
    for (Integer I = 0; I < B.Library.GetSampleCount(); ++I)
      Names << AnsiToQString(B.Library.GetSample(I)->Name());
    List.clear();
    List.addItems(Names);
    benchmark::DoNotOptimize(List.count());
  }
  AState.SetItemsProcessed(AState.iterations() * cSamples);
}
BENCHMARK(BM_SoundLibraryBareListFill2000)->Unit(benchmark::kMillisecond);

void BM_AmbientWindowRefresh50x20(benchmark::State& AState)
{
  TSoundBench& B = SoundBench();
  TFormAmbientSound* Form = GetFormAmbientSound();
  for (auto _ : AState) {
    Form->SetClassAmbientSound(&B.Threads);
    // The last row stays selected when the loop ends, so the sound count checked below is that of
    // thread 49 alone.
    for (int Row = 0; Row < cThreads; ++Row) {
      Form->ListBoxAmbientThreads->setCurrentRow(Row);
      Form->FillSounds();
    }
    benchmark::DoNotOptimize(Form->ListBoxThreadSounds->count());
  }
  if (Form->ListBoxAmbientThreads->count() != cThreads || Form->ListBoxThreadSounds->count() != cSoundsPerThread)
    AState.SkipWithError("the lists do not hold every thread and sound");
  AState.SetItemsProcessed(AState.iterations() * cThreads * cSoundsPerThread);
}
BENCHMARK(BM_AmbientWindowRefresh50x20)->Unit(benchmark::kMillisecond);

// One iteration writes 20 samples, 50 threads and 50 x 20 sounds, 1,070 rows in all, but only the
// 1,000 sounds count as items, as in the window's benchmark.
void BM_AmbientBareListFill50x20(benchmark::State& AState)
{
  TSoundBench& B = SoundBench();
  QListWidget ThreadList, SoundList, SampleList;
  const auto Fill = [](QListWidget& AList, const QStringList& ANames) {
    AList.clear();
    AList.addItems(ANames);
  };
  for (auto _ : AState) {
    QStringList Samples, Threads;
    for (Integer I = 0; I < B.Small.GetSampleCount(); ++I)
      Samples << AnsiToQString(B.Small.GetSample(I)->Name());
    Fill(SampleList, Samples);
    for (Integer T = 0; T < B.Threads.GetThreadCount(); ++T)
      Threads << AnsiToQString(B.Threads.GetThread(T)->ThreadName());
    Fill(ThreadList, Threads);
    for (Integer T = 0; T < B.Threads.GetThreadCount(); ++T) {
      QStringList Sounds;
      const TXSoundCollection* C = B.Threads.GetThread(T)->Sounds();
      for (Integer S = 0; S < C->Count(); ++S)
        Sounds << AnsiToQString(C->GetSoundItem(S)->SoundName());
      Fill(SoundList, Sounds);
    }
    benchmark::DoNotOptimize(SoundList.count());
  }
  AState.SetItemsProcessed(AState.iterations() * cThreads * cSoundsPerThread);
}
BENCHMARK(BM_AmbientBareListFill50x20)->Unit(benchmark::kMillisecond);

}  // namespace
