/*
 * Gives the process a single shared system ending: a function-local static whose end flushes every
 * C output stream first, because _exit skips that flush.
 */
#include "ProcessEnd.h"

#include <cstdio>
#include <unistd.h>

namespace mlw::platform
{

namespace
{

class SystemProcessEnd : public IProcessEnd
{
public:
    [[noreturn]] void end(int code) override
    {
        std::fflush(nullptr);
        ::_exit(code);
    }
};

} // namespace

IProcessEnd& systemProcessEnd()
{
    static SystemProcessEnd end;
    return end;
}

} // namespace mlw::platform
