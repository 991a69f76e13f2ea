#include "HidServiceApi.h"

#include "common/LoggerManager.h"
#include "protocol/FrameCodec.h"
#include "transport/HidBridge.h"
#include "transport/NetworkTime.h"

#include <QUdpSocket>

#include <array>

namespace quorvantine::transport {

using common::LoggerManager;

namespace {

LoggerManager& log()
{
    return LoggerManager::instance();
}

} // namespace

void HidServiceApi::setTimeServers(QStringList servers)
{
    timeServers = std::move(servers);
}

void HidServiceApi::syncDeviceTime()
{
    // A new request: a late reply to an earlier one no longer counts.
    ntpExchange = {};
    const QByteArray request = ntp::clientRequest();
    for (const QString& server : std::as_const(timeServers)) {
        const QHostAddress address(server);
        // Qt sends to 0.0.0.0, i.e. this host, for an address it could not parse.
        if (address.isNull()) {
            log() << "syncDeviceTime: Not an address: " << server << std::endl;
            continue;
        }
        const qint64 sent =
            udpSocket->writeDatagram(request.constData(), request.size(), address, ntp::kServerPort);
        if (sent == -1) {
            log() << "syncDeviceTime: Failed to send " << udpSocket->errorString() << std::endl;
            continue;
        }
        ntpExchange.askedServers = {address};
        ntpExchange.open = true;
        log() << server << "syncDeviceTime: requestTime sent " << sent << " bytes" << std::endl;
        return;
    }
}

void HidServiceApi::onUdpDataRecv()
{
    while (udpSocket->hasPendingDatagrams()) {
        // Only the header is read; the kernel drops the rest of a longer datagram.
        std::array<char, ntp::kPacketSize> buffer{};
        QHostAddress sender;
        quint16 port = 0;
        const qint64 size = udpSocket->readDatagram(buffer.data(), qint64(buffer.size()), &sender, &port);
        if (size == -1) {
            log() << "onUdpDataRecv: Read error:" << udpSocket->errorString() << std::endl;
            continue;
        }
        log() << "onUdpDataRecv: Received from:" << sender.toString() << ":" << port << std::endl;
        const ntp::ReplyVerdict verdict =
            ntp::checkReply(ntpExchange, sender, port, QByteArrayView(buffer.data(), size));
        if (!verdict.unixSeconds) {
            log() << "onUdpDataRecv: " << verdict.refusal << std::endl;
            continue;
        }
        ntpExchange.open = false;
        setDeviceTime(*verdict.unixSeconds);
    }
}

void HidServiceApi::setDeviceTime(quint64 seconds)
{
    std::array<uint8_t, 8> payload{};
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(seconds >> (8 * i));
    // Encoded before the value is logged: the encoder commits a line of its own, which would
    // otherwise carry the value away from the frame.
    const auto frame =
        protocol::encodeFrame(CmdSendConfig, SubConfigCurrentTime, payload.data(), payload.size());
    log() << "setDeviceTime:" << seconds << "S";
    if (frame->length == 0) {
        log() << "setDeviceTime:" << frame->error << std::endl;
        return;
    }
    log().cacheEncode("setDeviceTime", frame->data.get(), frame->length);
    HidBridge::instance()->sendData(frame->data.get(), frame->length, Normal);
}

} // namespace quorvantine::transport
