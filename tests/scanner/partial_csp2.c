/* A libcsp2.so that lacks EndReadOut. */
int OpenScannerPort(const char* device) { (void)device; return 0; }
/* Returns 1 where the missing-library test expects 0, so a binding that called into this
   incomplete library would be noticed. */
int BeginReadOut(void) { return 1; }
int StoredBarcodeCount(void) { return 0; }
int TextFlag(void) { return 1; }
int TimeStampFlag(void) { return 1; }
int CopyPacket(unsigned char* buffer, int index, int size) { (void)buffer; (void)index; (void)size; return 0; }
int FormatTimeStamp(const unsigned char* packed, char* out, int size) { (void)packed; (void)out; (void)size; return 0; }
int ClearStoredBarcodes(void) { return 1; }
