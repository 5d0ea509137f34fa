#pragma once

#include <QObject>

namespace mlw
{

// The browser event control: watches every browser window while Enabled.
class IEEvents : public QObject
{
    Q_OBJECT
public:
    explicit IEEvents(QObject* parent = nullptr);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    bool m_enabled = false;
};

} // namespace mlw
