// Scan cycle of the main window: scanner -> history -> upload -> browser or message.
#include "ui/lumitra_frm.h"

void CLumitraFrm::ScanCycle() {}
void CLumitraFrm::RunOneScanCycle() {}
void CLumitraFrm::UploadAndReport(const BarcodeList&) {}
void CLumitraFrm::OnPortEvent(PortEvent, const wxString&) {}
