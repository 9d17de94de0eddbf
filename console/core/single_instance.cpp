// Placeholder: the per-user local server follows.
#include "console/core/single_instance.h"

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
}
SingleInstance::~SingleInstance() = default;
bool SingleInstance::claim()
{
    return true;
}
void SingleInstance::onNewConnection() { }
