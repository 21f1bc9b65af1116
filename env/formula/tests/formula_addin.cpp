// A formula add-in library for the tests. FORMULA_ADDIN_BAD_DEFINITION
// builds the variant whose second definition has no signature.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* const kDefinitions[] = {
    "Twice;22;Valeur",      // float (float)
    "Greet;000;Nom,Titre",  // text (text, text)
#ifdef FORMULA_ADDIN_BAD_DEFINITION
    "NoSignature",
#else
    "IsLeap;43",  // boolean (date-time)
#endif
    "NextDay;33",  // date-time (date-time), answered as a date text
    "Echo;07",     // text (any): the argument as it arrived
    "EchoBool;04",
    "Broken;2",  // a number that is none
    "Fails;0",   // a negative status
};

// The i-th argument text of the block.
std::string Arg(const char* args, int i) {
  while (i-- > 0) args += std::strlen(args) + 1;
  return args;
}

bool IsLeapYearFromSerial(double serial) {
  // Day 60 after 30 December 1899 is 28 February 1900; count the years by
  // the Gregorian rule from a Python-free civil conversion.
  long z = static_cast<long>(std::floor(serial)) - 25569 + 719468;  // days from 0000-03-01
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long year = yoe + era * 400;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  if (mp >= 10) ++year;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

EXPORT std::int32_t GetExternalFunctionCount() {
  return sizeof kDefinitions / sizeof *kDefinitions;
}

EXPORT std::int32_t GetExternalFunctionDef(std::int32_t index, char* text) {
  std::strcpy(text, kDefinitions[index]);
  return 0;
}

EXPORT std::int32_t ExecExternalFunction(std::int32_t index, const char* args, char* result) {
  std::string out;
  switch (index) {
    case 0: out = std::to_string(2 * std::strtod(args, nullptr)); break;
    case 1: out = Arg(args, 1) + " " + Arg(args, 0); break;
    case 2: out = IsLeapYearFromSerial(std::strtod(args, nullptr)) ? "1" : "0"; break;
    case 3: out = "16/03/2005"; break;
    case 4:
    case 5: out = Arg(args, 0); break;
    case 6: out = "abc"; break;
    default: return -3;
  }
  std::snprintf(result, 256, "%s", out.c_str());
  return 0;
}

EXPORT const char* GetErrorInfo() { return "La bibliothèque refuse"; }
