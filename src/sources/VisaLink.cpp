/*
 * Implements the two VisaLink helpers: raising a non-success VISA status as an error with the
 * library's own description, and opening the default resource manager.
 */
#include "sources/VisaLink.h"

#include "framework/TEException.h"

namespace sm {

void VisaLink::CheckVisaError(visa::ViSession session, visa::ViStatus status, std::string_view function) const {
    if (status == visa::Success) return;
    char description[visa::DescriptionSize] = {};
    viStatusDesc(session, status, description);
    // The description is cut at the buffer's last byte even if the library filled the whole
    // buffer.
    description[visa::DescriptionSize - 1] = '\0';
    DynamicString message("%1 returned %2. Description: '%3'.");
    message.ReplaceArg(1, function);
    message.ReplaceArg(2, status, "%d");
    message.ReplaceArg(3, description);
    TE_RAISE(status, "VisaLink::CheckVisaError", RaiseDetails{.message = message.View(), .source = "visalink"});
}

visa::ViSession VisaLink::OpenResourceManager() const {
    visa::ViSession resourceManager = 0;
    visa::ViStatus status = viOpenDefaultRM(&resourceManager);
    if (status >= visa::Success) return resourceManager;
    // A manager the library handed back despite an error status is closed before the error is
    // raised.
    if (resourceManager != 0) viClose(resourceManager);
    CheckVisaError(0, status, "viOpenDefaultRM");
    return 0;
}

}  // namespace sm
