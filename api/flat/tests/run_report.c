/* A C program that runs a report to PDF through the flat library, with its
   own prototypes (as a program of another team writes them from the export
   tables), the library bound at run time by its file name.

     run_report LIBRARY REPORT.qnd OUT.pdf

   Prints the number of ONDETAIL callbacks; exits 1 with the library's last
   error text on a failure. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef int32_t (*QyCreate_t)(void);
typedef int32_t (*QyFree_t)(int32_t component);
typedef int32_t (*QyGetErrorMsg_t)(char* buffer);
typedef int32_t (*QySetStr_t)(int32_t handle, int32_t number, const char* text);
typedef int32_t (*QyGetStr_t)(int32_t handle, int32_t number, char* buffer);
typedef int32_t (*QySetNum_t)(int32_t handle, int32_t number, int32_t value);
typedef int32_t (*QyGetNum_t)(int32_t handle, int32_t number);
typedef int32_t (*QyParamByName_t)(int32_t component, const char* name);
typedef int32_t (*QyRun_t)(int32_t component, const char* report);
typedef int32_t (*QyTrapEvent_t)(int32_t component, const char* event, void (*callback)(void));

static QyGetErrorMsg_t QyGetErrorMsg;
static QyGetNum_t QyGetNum;
static int details;
static int32_t firstBlock;

static void OnDetail(int32_t component, int32_t block) {
  (void)component;
  if (!firstBlock) firstBlock = block;
  /* A handle of the event is usable inside it: the block's height in thousandths. */
  if (QyGetNum(block, 133) <= 0) fprintf(stderr, "detail block without height\n");
  ++details;
}

static int Fail(const char* what) {
  char text[256];
  QyGetErrorMsg(text);
  fprintf(stderr, "%s: %s\n", what, text);
  return 1;
}

#define BIND(name)                                 \
  name##_t name = (name##_t)dlsym(library, #name); \
  if (!name) {                                     \
    fprintf(stderr, "missing export %s\n", #name); \
    return 1;                                      \
  }

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: run_report LIBRARY REPORT OUT.pdf\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  BIND(QyCreate);
  BIND(QyFree);
  BIND(QySetStr);
  BIND(QyGetStr);
  BIND(QySetNum);
  BIND(QyParamByName);
  BIND(QyRun);
  BIND(QyTrapEvent);
  QyGetErrorMsg = (QyGetErrorMsg_t)dlsym(library, "QyGetErrorMsg");
  QyGetNum = (QyGetNum_t)dlsym(library, "QyGetNum");

  int32_t c = QyCreate();
  if (c == -1) return Fail("QyCreate");
  char options[1024];
  snprintf(options, sizeof options, "EmbedFonts=1\r\nFileName=%s\r\n", argv[3]);
  if (QySetNum(c, 110, 8) || QySetNum(c, 208, 0) || QySetStr(c, 5, options))
    return Fail("properties");
  if (QyGetNum(c, 110) != 8) return Fail("channel read back");
  const char* params[2][2] = {{"Du", "01/01/2024"}, {"Au", "30/06/2024"}};
  for (int i = 0; i < 2; ++i) {
    int32_t p = QyParamByName(c, params[i][0]);
    if (p == -1 || QySetStr(p, 4, params[i][1])) return Fail(params[i][0]);
  }
  if (QyTrapEvent(c, "OnDetail", (void (*)(void))OnDetail)) return Fail("QyTrapEvent");
  if (QyRun(c, argv[2])) return Fail("QyRun");
  /* The run's blocks are gone with the run: their handles are no longer valid. */
  if (QyGetNum(firstBlock, 133) != -1) {
    fprintf(stderr, "a block handle outlived its run\n");
    return 1;
  }
  char text[256];
  QyGetErrorMsg(text);
  if (QyFree(c)) return Fail("QyFree");
  if (QyFree(c) != -1) {
    fprintf(stderr, "freed twice\n");
    return 1;
  }
  printf("%d details\n", details);
  dlclose(library);
  return 0;
}
