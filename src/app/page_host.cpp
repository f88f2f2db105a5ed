#include "app/bridge_app.h"

#include "app/page_host.h"
#include "app/panel_style.h"

#include <QWidget>

namespace zix {

QWidget* BridgeApp::createPageView() {
    auto* area = new QWidget;
    QPalette palette = area->palette();
    palette.setColor(QPalette::Window, PanelColors::pageBackground());
    area->setPalette(palette);
    area->setAutoFillBackground(true);
    return area;
}

void BridgeApp::loadPage() {}

void BridgeApp::reloadSidekar() {
    loadPage();
}

void BridgeApp::loadDemo() {}

void BridgeApp::openGuide() {}

void BridgeApp::openLibrary() {}

void BridgeApp::pageError(const QString& message) {
    (void)message;
}

}  // namespace zix
