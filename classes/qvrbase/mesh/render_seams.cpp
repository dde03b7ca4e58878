// render_seams.cpp - the dynamic uniforms holder.
#include "qvrbase/mesh/render_seams.h"

#include "qvrbase/core/parser.h"

// Holds a property tree with one child node per uniform, created here so that the other methods
// can use FNode without a null check.
TXDynamicUniforms::TXDynamicUniforms() : FNode(std::make_unique<TQVRParserStruct>()) {}

TXDynamicUniforms::~TXDynamicUniforms() = default;

void TXDynamicUniforms::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  // Cleared first, so a null node leaves the holder empty.
  Clear();
  if (ANode)
    FNode->CopyFrom(ANode, true);
}

void TXDynamicUniforms::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  if (ANode)
    ANode->CopyFrom(FNode.get(), true);
}

void TXDynamicUniforms::Assign(const TXDynamicUniforms& ASource)
{
  // Loading from itself would clear the tree before copying it.
  if (&ASource != this)
    LoadFromParserStruct(ASource.FNode.get());
}

void TXDynamicUniforms::Clear() { FNode->Clear(); }

Integer TXDynamicUniforms::Count() const { return FNode->Count(); }

Integer TXDynamicUniforms::UniformIndex(Integer AIndex) const { return FNode->Items(AIndex)->GetIntValue("UIndex", 0); }

Single TXDynamicUniforms::UniformValue(Integer AIndex, Integer AComponent) const
{
  // Each component has its own key, such as "UValue.0" for component 0.
  return FNode->Items(AIndex)->GetFloatValue("UValue." + std::to_string(AComponent), 0);
}
