// The error kinds' out-of-line members: their type information and virtual tables live in the
// library once, so a program catches them by base class across the shared library's boundary.
#include "inkless/inkless.hpp"

namespace inkless {

Error::~Error() = default;
ArgumentError::~ArgumentError() = default;
PortDetectionError::~PortDetectionError() = default;
ImageError::~ImageError() = default;
LabelError::~LabelError() = default;
RefusalError::~RefusalError() = default;
CommunicationError::~CommunicationError() = default;

ErrorReply::ErrorReply() : RefusalError("printer reported an error") {}
ErrorReply::~ErrorReply() = default;

UnsupportedReply::UnsupportedReply() : RefusalError("printer does not support the request") {}
UnsupportedReply::~UnsupportedReply() = default;

FrameError::FrameError() : CommunicationError("invalid frame received from printer") {}
FrameError::~FrameError() = default;

NoReply::NoReply() : CommunicationError("no reply from printer") {}
NoReply::~NoReply() = default;

ReplyFormatError::~ReplyFormatError() = default;

PrintStopped::PrintStopped() : Error("print stopped") {}
PrintStopped::~PrintStopped() = default;

BaseTransport::~BaseTransport() = default;

const char* version() noexcept { return INKLESS_VERSION_STRING; }

}  // namespace inkless
