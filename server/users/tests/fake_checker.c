/* A user checker of an add-in library: "ALICE" with password "wonder" is
   accepted (groups * and SALES, a folder of reports and runs); anyone else
   is refused. */
#include <stdint.h>
#include <string.h>

int32_t CheckUser(char* userId, char* password, char* newPassword, char* fullName, char* groups,
                  char* rights) {
  (void)newPassword;
  if (strcmp(userId, "ALICE") != 0 || strcmp(password, "wonder") != 0) return -1;
  strcpy(fullName, "Alice Liddell");
  strcpy(groups, "*\r\nSALES\n");
  strcpy(rights, "Report\tsales/*\nCommand\tRun\n");
  return 0;
}
