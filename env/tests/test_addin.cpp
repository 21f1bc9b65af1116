// A formula add-in library for the tests; variants by compile definitions.
#include <cstdint>
#include <cstring>
#include <string>

// C linkage keeps the names unmangled and default visibility exports them, so they can be looked
// up by name in the loaded library.
#define EXPORT extern "C" __attribute__((visibility("default")))

#ifdef ADDIN_COUNT_ONLY
EXPORT std::int32_t GetExternalFunctionCount() { return 1; }
#else
EXPORT std::int32_t GetCustomFunctionCount() { return 2; }
EXPORT std::int32_t ExecExternalFunction(std::int32_t index, const char* args, char* result) {
  if (index == 1) return -7;
  // Joins the two arguments.
  const std::string a = args, b = args + a.size() + 1;
  std::strcpy(result, (a + "+" + b).c_str());
  return 0;
}
EXPORT std::int32_t GetExternalFunctionDef(std::int32_t index, char* text) {
  std::strcpy(text, index == 0 ? "Join(S,S):S" : "Fail():S");
  return 0;
}
EXPORT std::int32_t GetAppTitle(char* text) {
  std::strcpy(text, "Plus");
  return 0;
}
#ifdef ADDIN_ERROR_INFO
EXPORT const char* GetErrorInfo() { return "Bad arguments"; }
#endif
#endif
