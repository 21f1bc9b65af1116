/* The exports of a language library ("lang/<code>/qylang.so" below the suite
   folder), as the suite binds them with dlopen/dlsym. Texts are UTF-8 and
   NUL-terminated. No export ever lets a failure out: it answers as said. */
#ifndef QYLANG_ABI_H
#define QYLANG_ABI_H

#include <stdint.h>

#define QYLANG_FILE_NAME "qylang.so"
/* Buffer of LangStr and AmountInWords: room for 254 characters of UTF-8. */
#define QYLANG_SHORT_TEXT_BYTES 1024
/* Buffer of GetLangLongString: room for 1023 characters of UTF-8. */
#define QYLANG_LONG_TEXT_BYTES 4096

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the text of `number` (at most 254 characters) into `text`; a number
   without a text gives the empty text. */
typedef void (*QyLangStrFn)(uint16_t number, char* text);
/* Copies the text of `number` (at most 1023 characters) into `buffer`. */
typedef void (*QyGetLangLongStringFn)(uint16_t number, char* buffer);
/* Writes `value` in words with the currency and cents names into `result`
   (at most `size` bytes with the NUL). Returns 0, or -1 on failure (result
   then empty). */
typedef int (*QyAmountInWordsFn)(const char* currency, const char* cents, uint8_t decimals,
                                 long double value, char* result, int32_t size);
/* The 16-byte MD5 digest of `count` bytes at `data`; returns 16, or 0 when it
   fails. */
typedef int (*QyMD5HashFn)(const void* data, uint64_t count, unsigned char* digest);
/* Rewrites the 4-byte group at `buffer` (first byte most significant) as its
   five Ascii85 characters, or "z" when all four are zero, NUL-terminated (the
   buffer holds at least 6 bytes). Returns 0, or -1 when it fails. */
typedef int (*QyEncodeAscii85GroupFn)(unsigned char* buffer);

#ifdef __cplusplus
}
#endif

#endif
