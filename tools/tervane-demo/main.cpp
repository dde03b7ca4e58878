// tervane-demo - shows what the foundation can do with the sample project until the game exists.
#include <cstdio>

int main(int argc, char** argv)
{
  const char* Root = argc > 1 ? argv[1] : "data";
  std::printf("Tervane foundation demo on %s\n", Root);
  return 0;
}
