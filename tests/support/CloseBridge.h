#pragma once

// The end of a test that connected through the real bridge: close it, let the service hear of
// the disconnection, and say whether hidapi was used by its rules throughout (each broken rule
// is printed).
#include "SimulatedPowerBank.h"
#include "transport/HidBridge.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace quorvantine::testing {

inline bool closeBridgeCleanly()
{
    transport::HidBridge::instance()->closeDevice();
    QCoreApplication::processEvents(); // the disconnection reaches the service
    const auto violations = SimulatedHid::violations();
    for (const auto& violation : violations)
        qWarning("hidapi misuse: %s", violation.c_str());
    return violations.empty();
}

} // namespace quorvantine::testing
