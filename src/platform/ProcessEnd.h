#pragma once

namespace mlw::platform
{

// Ends the process at once, without running destructors or closing handlers: the
// program's one way out. Tests put in one that throws, to watch the ending to its end.
class IProcessEnd
{
public:
    virtual ~IProcessEnd() = default;
    [[noreturn]] virtual void end(int code) = 0;
};

// The system's: flushes the C streams and calls _exit.
IProcessEnd& systemProcessEnd();

} // namespace mlw::platform
