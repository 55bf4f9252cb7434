// The remote-desktop control class of the client, and the connection settings its session
// window gives every control. Kept apart from ulib so that the plug-in never links FreeRDP.
#pragma once

#include "platform/rdp/rdpcontrol.h"

#include <QString>
#include <cstdint>

// The single place that fixes the control the client creates.
class TMsRdpClientClass : public krv::RdpControl {
public:
    using krv::RdpControl::RdpControl;
};

// Applies the session window's connection settings through AdvancedSettings6, in their fixed
// order: the firm's port and password, then the fixed values. Raises krv::RdpError when a write
// fails.
void ApplyConnectionSettings(TMsRdpClientClass& control, std::uint16_t port,
                             const QString& password);
