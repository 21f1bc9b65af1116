/* The exports of the barcode library ("bin/qybar.so" below the suite folder),
   as the suite binds them with dlopen/dlsym. Every export catches its own
   failures: the outcome of a drawing call is the ErrorCode of the record.
   Texts of the record are single-byte Windows-1252 and NUL-terminated. */
#ifndef QYBAR_ABI_H
#define QYBAR_ABI_H

#include <stdint.h>

#define QYBAR_FILE_NAME "qybar.so"
/* The caller's pattern buffer: room for the module pattern and its NUL. */
#define QYBAR_PATTERN_BYTES 1024

#ifdef __cplusplus
extern "C" {
#endif

/* Error numbers written to BarcodeParams.ErrorCode. */
enum {
  QYBAR_OK = 0,
  QYBAR_WRONG_LENGTH = 1,
  QYBAR_UNKNOWN_SYMBOLOGY = 2,
  QYBAR_ADDON_LENGTH = 3,
  QYBAR_FORBIDDEN_CHARACTER = 4,
  QYBAR_CODE128_SET = 5,
  QYBAR_TOO_SMALL = 6,
  QYBAR_FONT = 7,
  QYBAR_NO_DEVICE = 8,
  QYBAR_EMPTY_TEXT = 9
};

/* Bits of BarcodeParams.Options. */
enum {
  QYBAR_MARGIN_MARKS = 1,
  QYBAR_BEARERS = 2,
  QYBAR_TRANSPARENT = 4,
  QYBAR_EXTRA1 = 16,
  QYBAR_EXTRA2 = 32
};

/* The 192-byte record shared by the caller and the library; its layout is
   fixed (little-endian, 32-bit integers). */
typedef struct BarcodeParams {
  int32_t Symbology;      /* 0 to 39 */
  char SymbologyName[12]; /* set by BarInfo */
  int32_t ShowText;
  int32_t AddCheckDigit;
  int32_t Orientation; /* 0, 1 descending, 2 ascending, other: half turn */
  int32_t ShowCheckDigit;
  int32_t NominalSize;  /* the caller's own; not read */
  int32_t BarReduction; /* percent */
  int32_t Margin;
  uint32_t BarColor; /* 0x00BBGGRR */
  uint32_t BackColor;
  int32_t ErrorCode; /* set by the drawing calls */
  char Text[48];     /* at most 47 characters */
  int32_t ExpectedLength;
  int32_t CheckDigitAllowed; /* set by BarInfo */
  int32_t Alphanumeric;
  int32_t NominalWidth; /* hundredths of a millimetre */
  int32_t NominalHeight;
  int32_t AddOnDigits;
  int32_t Options;
  int32_t TextOffset;    /* percent of the text height, positive up */
  char PrintedText[52];  /* the human-readable text as last drawn */
  uint8_t LetterSpacing; /* 0, or 10 to 100 percent of the symbol length */
  uint8_t WideRatio;     /* Code 39 wide element in narrow modules */
  uint8_t Reserved[2];
} BarcodeParams;

/* A rectangle in the caller's length unit. */
typedef struct QyBarRect {
  int32_t left, top, right, bottom;
} QyBarRect;

/* The logical font the text is drawn with (the fields the library copies). */
typedef struct QyBarLogFont {
  int32_t Height, Width, Escapement, Orientation, Weight;
  uint8_t Italic, Underline, StrikeOut, CharSet;
  uint8_t OutPrecision, ClipPrecision, Quality, PitchAndFamily;
  char FaceName[32];
} QyBarLogFont;

/* A Windows metafile (the standard WMF records, without a placeable header)
   handed to the caller, who owns it and releases it with free(). */
typedef struct QyBarMetafile {
  uint32_t Size; /* bytes in Bits */
  uint8_t Bits[];
} QyBarMetafile;

/* An enhanced metafile (the standard EMF records) handed to the caller, who
   owns it and releases it with free(). */
typedef struct QyBarEnhMetafile {
  uint32_t Size; /* bytes in Bits */
  uint8_t Bits[];
} QyBarEnhMetafile;

/* The device an enhanced metafile is made for: its resolution gives the
   metafile's device units. A null reference stands for the screen (96 pixels
   per inch). */
typedef struct QyBarReference {
  int32_t PixelsPerInchX, PixelsPerInchY;
} QyBarReference;

/* A monochrome bitmap handed to the caller (released with free()): rows of
   Stride bytes, top row first, most significant bit leftmost, 1 = bar colour. */
typedef struct QyBarBitmap {
  int32_t Width, Height, Stride;
  int32_t WidthTenthsMm, HeightTenthsMm; /* recorded physical size */
  uint8_t Bits[];
} QyBarBitmap;

/* A drawing device the caller hands to BarCodeh: the library sets its
   logical window and draws filled rectangles and text through it. */
typedef struct QyBarDevice {
  void* Context;
  /* Logical window: origin and extent (a negative extent mirrors the axis). */
  void (*SetWindow)(void* context, int32_t orgX, int32_t orgY, int32_t extX, int32_t extY);
  /* A rectangle filled with an RGB colour (0x00BBGGRR), right and bottom excluded. */
  void (*FillRect)(void* context, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   uint32_t color);
  /* Text (Windows-1252) whose reference point is (x, y); align is a set of
     QYBAR_ALIGN_* bits; clip, when not null, bounds the drawing. */
  void (*TextOut)(void* context, int32_t x, int32_t y, const char* text, int32_t length,
                  const QyBarLogFont* font, uint32_t color, int32_t align, const QyBarRect* clip);
} QyBarDevice;

/* Text alignment bits of QyBarDevice.TextOut (the reference point is the
   top of the text; horizontally it is its left edge unless said). */
enum { QYBAR_ALIGN_LEFT = 0, QYBAR_ALIGN_RIGHT = 2, QYBAR_ALIGN_CENTER = 6 };

/* The library's module handle: opaque, the caller only hands it back. */
typedef struct QyBarModule QyBarModule;

/* The module handle of the loaded library; null under another file name. */
typedef QyBarModule* (*QyGhBarcodexFn)(void);
/* Facts of symbology `index` into *params: the index, or -2. */
typedef int32_t (*QyBarInfoFn)(QyBarModule* module, int32_t index, BarcodeParams* params);
/* Draws into a new metafile stored at *result (null on error); returns result. */
typedef QyBarMetafile** (*QyBarCodemFn)(QyBarModule* module, QyBarRect* rect,
                                        const QyBarLogFont* font, BarcodeParams* params,
                                        QyBarMetafile** result, char* pattern);
/* Draws straight through the caller's device; returns 0. */
typedef int32_t (*QyBarCodehFn)(const QyBarDevice* device, QyBarModule* module, QyBarRect* rect,
                                const QyBarLogFont* font, BarcodeParams* params, char* pattern);
/* Draws into a new monochrome bitmap at *result; returns result, or null on error. */
typedef QyBarBitmap** (*QyBarCodebFn)(QyBarModule* module, QyBarRect* rect,
                                      const QyBarLogFont* font, BarcodeParams* params,
                                      QyBarBitmap** result, char* pattern);
/* Draws into a new enhanced metafile at *result (null first, null on error);
   returns result. The picture measures 2 x the rectangle's width and height
   in hundredths of a millimetre (the rectangle in fiftieths). */
typedef QyBarEnhMetafile** (*QyBarCodemxFn)(const QyBarReference* reference, QyBarModule* module,
                                            QyBarRect* rect, const QyBarLogFont* font,
                                            BarcodeParams* params, QyBarEnhMetafile** result,
                                            char* pattern);
/* Writes a placeable metafile file: 0 written, 2 short write, -1 drawing
   failed, -3 the file cannot be created. */
typedef int32_t (*QyBarCodefFn)(QyBarModule* module, QyBarRect* rect, const QyBarLogFont* font,
                                BarcodeParams* params, const char* path);

#ifdef __cplusplus
}
#endif

#endif
