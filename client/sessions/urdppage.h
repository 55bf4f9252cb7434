// One tab of the session window: the page of a firm entry of this workstation, holding the
// control of that entry's session. The page and its control carry the names the session window
// gives them ("RDP" and the entry's position, "oRDP" and the same), which screen readers, tests
// and support read; the window itself finds a page and its control through the page.
#pragma once

#include "client/sessions/ulibrdp.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>

class TRdpPage : public QWidget {
    Q_OBJECT
public:
    explicit TRdpPage(std::uint16_t firmIndex, QWidget* parent = nullptr);

    // The firm entry's position in the data module's list.
    std::uint16_t FirmIndex() const { return wFirmIndex; }

    // Makes the page's control, filling the page. Once per page.
    TMsRdpClientClass* CreateControl();
    // The page's control; none before it is made, or when it failed.
    TMsRdpClientClass* Control() const { return oControl; }

private:
    std::uint16_t wFirmIndex;
    QPointer<TMsRdpClientClass> oControl;
};
