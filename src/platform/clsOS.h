#pragma once

#include "VersionInfo.h"

#include <QByteArray>

namespace mlw::platform
{

// Names the running system version. It identifies the system once, when it is made;
// a property the identification does not reach stays empty text.
class clsOS
{
public:
    explicit clsOS(IVersionInfo& version);

    QByteArray OS_Name() const { return m_name; }
    QByteArray OS_Version() const { return m_version; }
    QByteArray OS_Build() const { return m_build; }
    QByteArray OS_Additional() const { return m_additional; }
    QByteArray OS_ServicePack() const { return m_servicePack; }
    QByteArray OS_Suite() const { return m_suite; }
    QByteArray OS_ProductType() const { return m_productType; }

private:
    QByteArray m_name;
    QByteArray m_version;
    QByteArray m_build;
    QByteArray m_additional;
    QByteArray m_servicePack;
    QByteArray m_suite;
    QByteArray m_productType;
};

} // namespace mlw::platform
