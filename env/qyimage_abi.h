/* The exports the environment binds from the optional image-format library
   "bin/QyImage.so" (not part of the suite: used when present). */
#ifndef QYIMAGE_ABI_H
#define QYIMAGE_ABI_H

#include <stdint.h>

#define QYIMAGE_FILE_NAME "QyImage.so"

#ifdef __cplusplus
extern "C" {
#endif

/* A picture the library hands over (the caller releases it with free()):
   Width x Height pixels, three bytes each (red, green, blue), top row first. */
typedef struct QyImageBitmap {
  int32_t Width, Height;
  uint8_t Pixels[];
} QyImageBitmap;

/* Loads a picture file; null when it cannot. */
typedef QyImageBitmap* (*QyImageLoadFn)(const char* fileName, int32_t flags);
/* Chooses the language of the library's messages ("custom": the texts below). */
typedef int32_t (*QyImageSetLanguageFn)(const char* language);
/* The five texts of the "custom" language: the second is the application's
   title, the fourth the prefix of its error messages. */
typedef int32_t (*QyImageSetCustomLangFn)(const char* text1, const char* text2, const char* text3,
                                          const char* text4, const char* text5);

#ifdef __cplusplus
}
#endif

#endif
