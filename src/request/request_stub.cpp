// TEMPORARY: the request subsystem's entry points until it is built.
#include "console/console.h"
#include "request/category_flows.h"
#include "request/details_form.h"
#include "request/phone_field.h"
#include "request/request_file.h"

namespace request {
console::FixedString<12> RequestName;
console::FixedString<255> BoardName;
// Seven entries, so valid indexes are 0 to 6, one for each guide numbered 1] to 7] on the form
// pictures.
std::array<console::FixedString<60>, 7> InfoLines;
console::FixedString<255> Handle;
console::FixedString<255> RealName;
console::FixedString<255> VgaOtherType;
int TypeSelection = 0;
void CreateRequestFile() {}
void WriteRequestText(std::string_view, std::source_location) {}
void WriteRequestNumber(unsigned, std::source_location) {}
void EndRequestLine(std::source_location) {}
void CloseRequestFile(std::source_location) {}
// Answers false on every call, even straight after CreateRequestFile, whose empty body records
// nothing; a caller that branches on this takes its no-file path throughout the run.
bool RequestFileCreated() { return false; }
void ResetState() {}
void DetailsForm(int, int) {}
void InfoLinesField(int, int) {}
void ResetDetailsState() {}
void PhoneField(std::string_view, int, int) {}
void AnsiFlow() {}
void VgaFlow() {}
void ModFlow() {}
void DemoPlaceholder() {}
void VgaTypeSelector() {}
void DrawTypeMarkers(int) {}
void ResetFlowState() {}
}  // namespace request
