/* A caller of libqvapi written in C, outside the library's headers: it
   declares the loop counter and the two loop printers as a C program of
   the appliance declares them, links the library, and checks what the
   printers write on standard output. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

unsigned char CountAribDescriptors(unsigned short length, const unsigned char* descriptors);
void PrintAribDescriptors(const unsigned char* descriptors, unsigned short numDescriptors);
void PrintAribParsedDescriptors(const unsigned char* descriptors, unsigned short numDescriptors);

typedef void (*Printer)(const unsigned char*, unsigned short);

static const unsigned char kLoop[] = {
    0x52, 0x01, 0x30,       /* stream identifier, component_tag 0x30 */
    0x42, 0x02, 0xFF, 0xFF, /* stuffing */
    0x0A, 0x01, 0xAB,       /* a tag without a name */
};

static const char kDump[] =
    " < Stream Identifier Descriptor(0x52) > \n  Length = 0x01\n  Data = 30\n"
    " < Stuffing Descriptor(0x42) > \n  Length = 0x02\n  Data = ff ff\n"
    " << UnKnown Descriptor(0x0A)>> \n  Length = 0x01\n  Data = ab\n";

static const char kParsed[] =
    "  Arib Stream Identifier Descriptor(0x52)\n"
    "   descriptor_length                  = 1 = 0x01\n"
    "   component_tag                      = 48 = 0x30\n"
    "\n"
    " < Stuffing Descriptor(0x42) > \n  Length = 0x02\n  Data = ff ff\n"
    "\n"
    " << UnKnown Descriptor(0x0A)>> \n  Length = 0x01\n  Data = ab\n"
    "\n";

/* What `print` writes on standard output for the loop and `count`, in
   `out` (NUL-ended); -1 when the output cannot be captured. */
static int Captured(Printer print, unsigned short count, char* out, size_t size) {
  FILE* tmp = tmpfile();
  if (tmp == NULL) return -1;
  int saved = dup(STDOUT_FILENO);
  if (saved < 0) {
    fclose(tmp);
    return -1;
  }
  fflush(stdout);
  dup2(fileno(tmp), STDOUT_FILENO);
  print(kLoop, count);
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  rewind(tmp);
  size_t n = fread(out, 1, size - 1, tmp);
  out[n] = '\0';
  fclose(tmp);
  return 0;
}

static int Expect(const char* what, Printer print, unsigned short count, const char* want) {
  char got[4096];
  if (Captured(print, count, got, sizeof got) != 0) {
    fprintf(stderr, "%s: standard output not captured\n", what);
    return 1;
  }
  if (strcmp(got, want) != 0) {
    fprintf(stderr, "%s printed:\n[%s]\ninstead of:\n[%s]\n", what, got, want);
    return 1;
  }
  return 0;
}

int main(void) {
  unsigned char count = CountAribDescriptors(sizeof kLoop, kLoop);
  if (count != 3) {
    fprintf(stderr, "CountAribDescriptors gave %d for 3 descriptors\n", count);
    return 1;
  }
  int failed = Expect("PrintAribDescriptors", PrintAribDescriptors, count, kDump) +
               Expect("PrintAribParsedDescriptors", PrintAribParsedDescriptors, count, kParsed) +
               Expect("PrintAribDescriptors of 0", PrintAribDescriptors, 0, "");
  return failed != 0;
}
