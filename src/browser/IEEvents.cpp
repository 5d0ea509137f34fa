#include "IEEvents.h"

namespace mlw
{

IEEvents::IEEvents(QObject* parent) : QObject(parent) {}

} // namespace mlw
