#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace zix {

// Connection line shown when the address typed in the address dialog is refused.
inline const QString invalidAddressText = QStringLiteral(
        "Adresse invalide : utilisez HTTPS, ou une adresse locale de développement.");

// The dialog's prefilled text: scheme, "://", host and ":" port when the port is explicit.
// An IPv6 host is written in brackets so that the text reads back as the same origin.
QString addressFieldText(const QUrl& sourceURL);

// What the text typed in the address dialog leads to: the demonstration page to open, or
// the refusal to show on the connection line.
struct AddressEntry {
    std::optional<QUrl> demoURL;
    QString rejection;  // empty when accepted

    bool accepted() const { return demoURL.has_value(); }
};

AddressEntry enteredAddress(const QString& typed);

}  // namespace zix
