#include "HidServiceApi.h"

namespace quorvantine::transport {

void HidServiceApi::setTimeServers(QStringList servers)
{
    timeServers = std::move(servers);
}

void HidServiceApi::syncDeviceTime() {}

void HidServiceApi::onUdpDataRecv() {}

void HidServiceApi::setDeviceTime(quint64) {}

} // namespace quorvantine::transport
