#pragma once

namespace mlw::platform
{

class ISingleInstance
{
public:
    virtual ~ISingleInstance() = default;
    // True when this process is the only instance for the user; the claim is held
    // for the life of the object.
    virtual bool acquire() = 0;
};

} // namespace mlw::platform
