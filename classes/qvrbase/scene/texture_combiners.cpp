/*
 * Translates a small text language into texture environment settings for OpenGL's combiners. The
 * text is cut into lines, and each line names a destination unit and an expression, which becomes
 * one combine function with up to three operands. The line parser makes the destination unit
 * active and sets the function; the operand parser then writes to whichever unit is active, so it
 * depends on that order. Bad syntax or a missing extension raises ETextureCombinerError, and the
 * lines before it have taken effect by then.
 */
#include "qvrbase/scene/texture_combiners.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"

namespace {

String TrimControls(const String& AText)
{
  size_t Start = 0, End = AText.size();
  // Strips control characters as well as spaces. The cast keeps bytes above 127 from turning
  // negative and being stripped too.
  while (Start < End && static_cast<unsigned char>(AText[Start]) <= ' ')
    ++Start;
  while (End > Start && static_cast<unsigned char>(AText[End - 1]) <= ' ')
    --End;
  return AText.substr(Start, End - Start);
}

String LowerAscii(String AText)
{
  for (char& C : AText)
    if (C >= 'A' && C <= 'Z')
      C = static_cast<char>(C - 'A' + 'a');
  return AText;
}

// Searching backwards from position 0 can match only at the very start.
bool StartsWith(const String& AText, const char* APrefix) { return AText.rfind(APrefix, 0) == 0; }

bool EndsWith(const String& AText, const char* ASuffix)
{
  const size_t N = strlen(ASuffix);
  return AText.size() >= N && AText.compare(AText.size() - N, N, ASuffix) == 0;
}

// A decimal integer with an optional sign, or -1 when the text is not one or does not fit.
Integer CombinerUnitOf(const String& AText)
{
  size_t I = 0;
  bool Negative = false;
  if (I < AText.size() && (AText[I] == '+' || AText[I] == '-'))
    Negative = AText[I++] == '-';
  if (I == AText.size())
    return -1;
  // The 64-bit value is checked after each digit, so it is rejected long before it could overflow.
  // A negative number is returned as such, and both callers refuse it.
  int64_t Value = 0;
  for (; I < AText.size(); ++I) {
    if (AText[I] < '0' || AText[I] > '9')
      return -1;
    Value = Value * 10 + (AText[I] - '0');
    if (Value > INT32_MAX)
      return -1;
  }
  return static_cast<Integer>(Negative ? -Value : Value);
}

String Quoted(const String& AText) { return "\"" + AText + "\""; }

std::vector<String> SplitAt(const String& AText, char ASeparator)
{
  // Gives one part more than there are separators, and one empty part for empty text. So the
  // brackets of dot3() count as one parameter and fail the check for two.
  std::vector<String> Parts;
  size_t Start = 0;
  for (;;) {
    const size_t P = AText.find(ASeparator, Start);
    Parts.push_back(AText.substr(Start, P == String::npos ? String::npos : P - Start));
    if (P == String::npos)
      return Parts;
    Start = P + 1;
  }
}

}  // namespace

String RemoveSpaces(const String& AText)
{
  String Result;
  Result.reserve(AText.size());
  for (char C : AText)
    if (C != ' ')
      Result += C;
  return Result;
}

void CheckTextureCombinerSupport(bool ACondition, const String& AMessage)
{
  // Serves for syntax checks such as parameter counts as well as for missing extensions.
  if (!ACondition)
    throw ETextureCombinerError(AMessage);
}

void SetupTextureCombiners(const String& AText)
{
  CheckTextureCombinerSupport(GL_ARB_texture_env_combine, "Requires GL_ARB_texture_env_combine support");
  size_t Start = 0;
  while (Start < AText.size()) {
    size_t End = Start;
    while (End < AText.size() && AText[End] != '\r' && AText[End] != '\n')
      ++End;
    ParseTextureCombinerLine(AText.substr(Start, End - Start));
    // A carriage return with a line feed counts as one break; either alone also ends a line.
    if (End < AText.size() && AText[End] == '\r' && End + 1 < AText.size() && AText[End + 1] == '\n')
      ++End;
    Start = End + 1;
  }
}

void ParseTextureCombinerLine(const String& ALine)
{
  // For example, "Tex1 := Tex0 * Col;" becomes "tex1:=tex0*col;" and, after the semicolon is cut,
  // sets unit 1 to GL_MODULATE with the operands tex0 and col.
  String Line = LowerAscii(RemoveSpaces(TrimControls(ALine)));
  if (Line.empty() || StartsWith(Line, "//"))
    return;
  if (Line.back() == ';') {
    Line = TrimControls(Line.substr(0, Line.size() - 1));
    if (Line.empty())
      return;
  }
  String Destination, Expression;
  const size_t Assign = Line.find(":=");
  // Without ":=" the destination stays empty and is refused below.
  if (Assign != String::npos) {
    Destination = Line.substr(0, Assign);
    Expression = Line.substr(Assign + 2);
  }
  bool Alpha = false;
  const size_t Dot = Destination.find('.');
  if (Dot != String::npos) {
    // Only the first letter after the dot counts: "a" or "alpha" selects the alpha combiner,
    // anything else the colour one.
    Alpha = Dot + 1 < Destination.size() && Destination[Dot + 1] == 'a';
    Destination.resize(Dot);
  }
  if (!StartsWith(Destination, "tex"))
    throw ETextureCombinerError("Invalid destination " + Quoted(Destination));
  const Integer Unit = CombinerUnitOf(Destination.substr(3));
  if (Unit < 0)
    throw ETextureCombinerError("Invalid destination texture unit " + Quoted(Destination));

  // glTexEnv acts on the active unit, so this must come before the settings here and in the
  // operand parser.
  glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(Unit));
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  RaiseOnGLError();

  GLenum Function = 0;
  String Args[3];
  // The two operands on either side of the operator at AAt.
  const auto TakeOperands = [&](size_t AAt, GLenum AFunction) {
    Args[0] = Expression.substr(0, AAt);
    Args[1] = Expression.substr(AAt + 1);
    Function = AFunction;
  };
  size_t P = Expression.find('+');
  if (P != String::npos) {
    // The suffix must go before the search for '-' further down, which would otherwise read it as
    // a subtraction. "tex0+tex1-0.5" leaves the operands tex0 and tex1 with GL_ADD_SIGNED_ARB.
    const bool Signed = EndsWith(Expression, "-0.5");
    if (Signed)
      Expression.resize(Expression.size() - 4);
    TakeOperands(P, Signed ? GL_ADD_SIGNED_ARB : GL_ADD);
  }
  P = Expression.find('*');
  if (P != String::npos) {
    TakeOperands(P, GL_MODULATE);
    // Emptied so that the later searches find nothing. In "1-tex0*col" the minus thus stays part
    // of the first operand, which the operand parser reads as an inversion.
    Expression.clear();
  }
  P = Expression.find('(');
  if (P != String::npos) {
    const String Name = Expression.substr(0, P);
    const size_t Close = Expression.find(')', P + 1);
    std::vector<String> Params;
    // Without a closing bracket the list stays empty and the parameter count check raises.
    if (Close != String::npos)
      Params = SplitAt(Expression.substr(P + 1, Close - P - 1), ',');
    if (Name == "interpolate") {
      CheckTextureCombinerSupport(Params.size() == 3, "Invalid parameter count");
      Args[0] = Params[0];
      Args[1] = Params[1];
      Args[2] = Params[2];
      Function = GL_INTERPOLATE_ARB;
    } else if (Name == "dot3") {
      CheckTextureCombinerSupport(Params.size() == 2, "Invalid parameter count");
      CheckTextureCombinerSupport(GL_ARB_texture_env_dot3, "Requires GL_ARB_texture_env_dot3");
      Args[0] = Params[0];
      Args[1] = Params[1];
      Function = GL_DOT3_RGB_ARB;
    } else {
      throw ETextureCombinerError("Invalid function " + Quoted(Name));
    }
    Expression.clear();
  }
  P = Expression.find('-');
  if (P != String::npos) {
    TakeOperands(P, GL_SUBTRACT_ARB);
    Expression.clear();
  }
  // No operator and no function: the expression is a single operand that is passed through.
  if (Function == 0) {
    Args[0] = Expression;
    Function = GL_REPLACE;
  }

  glTexEnvi(GL_TEXTURE_ENV, Alpha ? GL_COMBINE_ALPHA_ARB : GL_COMBINE_RGB_ARB, static_cast<GLint>(Function));
  RaiseOnGLError();
  for (int K = 0; K < 3; ++K)
    if (!Args[K].empty()) {
      // The source and operand constants for arguments 0 to 2 are consecutive, so K is simply
      // added. Empty arguments are skipped.
      const Cardinal Source = (Alpha ? GL_SOURCE0_ALPHA_ARB : GL_SOURCE0_RGB_ARB) + static_cast<Cardinal>(K);
      const Cardinal Operand = (Alpha ? GL_OPERAND0_ALPHA_ARB : GL_OPERAND0_RGB_ARB) + static_cast<Cardinal>(K);
      ParseTextureCombinerOperand(Args[K], Source, Operand, Destination);
    }
  // Leaves unit 0 active for the code that follows.
  glActiveTextureARB(GL_TEXTURE0_ARB);
}

void ParseTextureCombinerOperand(const String& AOperand, Cardinal ASourceParam, Cardinal AOperandParam,
                                 const String& ADestination)
{
  String Operand = AOperand;
  // An operand without a suffix means its colour. For destination tex1, "1-tex0.a" gives
  // GL_PREVIOUS_ARB with GL_ONE_MINUS_SRC_ALPHA.
  String Suffix = "rgb";
  const size_t Dot = Operand.find('.');
  if (Dot != String::npos) {
    Suffix = Operand.substr(Dot + 1);
    Operand.resize(Dot);
  }
  // Zero marks a suffix that was not recognised, as it does for Source below; either one ends in
  // the exception.
  GLenum Mode = 0;
  const bool Rgb = Suffix == "rgb";
  if (Rgb || StartsWith(Suffix, "a")) {
    bool Inverted = false;
    if (StartsWith(Operand, "~")) {
      Operand.erase(0, 1);
      Inverted = true;
    } else if (StartsWith(Operand, "1-")) {
      Operand.erase(0, 2);
      Inverted = true;
    }
    if (Rgb)
      Mode = Inverted ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    else
      Mode = Inverted ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  }

  GLenum Source = 0;
  // ADestination arrives without its component suffix, so the unit's own name matches here.
  if (Operand == "tex" || Operand == ADestination) {
    Source = GL_TEXTURE;
  } else if ((Operand == "tex0" && ADestination == "tex1") || (Operand == "tex1" && ADestination == "tex2") ||
             (Operand == "tex2" && ADestination == "tex3")) {
    // The unit just before the destination is read as the previous stage's result. Testing this
    // ahead of the general "tex" case spares such lines the crossbar extension.
    Source = GL_PREVIOUS_ARB;
  } else if (Operand == "col" || Operand == "col0" || Operand == "primarycolor") {
    Source = GL_PRIMARY_COLOR_ARB;
  } else if (Operand == "envcol" || Operand == "constcol" || Operand == "constantcolor") {
    Source = GL_CONSTANT_ARB;
  } else if (StartsWith(Operand, "tex")) {
    CheckTextureCombinerSupport(GL_ARB_texture_env_crossbar || GL_NV_texture_env_combine4,
                                "Requires GL_ARB_texture_env_crossbar or NV_texture_env_combine4");
    const Integer N = CombinerUnitOf(Operand.substr(3));
    // CombinerUnitOf accepts a sign, so "tex+3" has to be excluded here. Units above 7 leave
    // Source at zero and are refused.
    if (N >= 0 && N <= 7 && Operand.size() > 3 && Operand[3] != '+' && Operand[3] != '-')
      Source = GL_TEXTURE0_ARB + static_cast<GLenum>(N);
  }
  if (Mode == 0 || Source == 0)
    throw ETextureCombinerError("invalid argument : " + Quoted(AOperand));
  glTexEnvf(GL_TEXTURE_ENV, ASourceParam, static_cast<GLfloat>(Source));
  glTexEnvf(GL_TEXTURE_ENV, AOperandParam, static_cast<GLfloat>(Mode));
  RaiseOnGLError();
}
