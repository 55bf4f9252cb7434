/*
 * Builds a tab's page and, on request, its control: entry 3 gives RDP3 and oRDP3, the control
 * being the page's child in a layout without margins.
 */
#include "client/sessions/urdppage.h"

#include <QVBoxLayout>

TRdpPage::TRdpPage(std::uint16_t firmIndex, QWidget* parent)
    : QWidget(parent), wFirmIndex(firmIndex) {
    setObjectName(QStringLiteral("RDP%1").arg(firmIndex));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TMsRdpClientClass* TRdpPage::CreateControl() {
    oControl = new TMsRdpClientClass(this);
    oControl->setObjectName(QStringLiteral("o") + objectName());
    layout()->addWidget(oControl);
    return oControl;
}
