#include "service/address_entry.h"
#include "service/bridge_ravererion.h"
#include "service/source_address.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

namespace zix {
namespace {

QUrl url(const char* text) {
    return QUrl(QString::fromUtf8(text), QUrl::StrictMode);
}

TEST(BridgeRavererion, SiteIsTheConfiguredHttpsOrigin) {
    const QUrl& site = BridgeRavererion::site();
    EXPECT_EQ(site.toString(), QStringLiteral(ZIX_SITE_ORIGIN_FOR_TESTS));
    EXPECT_EQ(site.scheme(), u"https");
    EXPECT_FALSE(site.host().isEmpty());
    EXPECT_EQ(site.port(), -1);
    EXPECT_TRUE(site.path().isEmpty());
}

// The connection checks of the self-check command, each under its label.
TEST(BridgeRavererion, DefaultDemoIsTheHostedPublicCompactDemo) {
    const QUrl& demo = BridgeRavererion::demo();
    EXPECT_TRUE(demo.scheme() == u"https" && demo.host() == BridgeRavererion::site().host())
            << "downloaded Zadoze uses the hosted site, without a local server";
    EXPECT_EQ(demo.path(), u"/live-sidekar") << "hosted demo route";
    const QUrlQuery query(demo);
    EXPECT_TRUE(query.queryItemValue(QStringLiteral("compact")) == u"1" &&
                query.queryItemValue(QStringLiteral("demo")) == u"1")
            << "public compact demo is explicit";
    EXPECT_EQ(demo.toString(), QStringLiteral("https://") + BridgeRavererion::site().host() +
                                       QStringLiteral("/live-sidekar?compact=1&demo=1"));
}

struct DemoCase {
    const char* label;
    const char* from;
    const char* demo;  // nullptr: refused
};

TEST(BridgeRavererion, DemoURLKeepsOnlyAnAcceptableOrigin) {
    const DemoCase cases[] = {
            {"local development remains opt-in and drops old query data",
             "http://127.0.0.1:8787/old/page?token=0123abcd&compact=0#top",
             "http://127.0.0.1:8787/live-sidekar?compact=1&demo=1"},
            {"remote HTTP rejected", "http://events.example.org/live-sidekar", nullptr},
            {"URL credentials rejected", "https://dj:secret@events.example.org/", nullptr},
            {"user name alone rejected", "https://dj@events.example.org/", nullptr},
            {"empty user info rejected", "https://@events.example.org/", nullptr},
            {"password alone rejected", "https://:secret@events.example.org/", nullptr},
            {"loopback credentials rejected", "http://dj:secret@127.0.0.1:8787/", nullptr},
            {"localhost over HTTP", "http://localhost:5173/app",
             "http://localhost:5173/live-sidekar?compact=1&demo=1"},
            {"bracketed IPv6 loopback over HTTP", "http://[::1]:8787/x?y=1",
             "http://[::1]:8787/live-sidekar?compact=1&demo=1"},
            {"long IPv6 loopback form", "http://[0:0:0:0:0:0:0:1]/",
             "http://[::1]/live-sidekar?compact=1&demo=1"},
            {"short IPv4 loopback form normalised by QUrl", "http://127.1:8787/",
             "http://127.0.0.1:8787/live-sidekar?compact=1&demo=1"},
            {"HTTPS on any host", "https://preview.example.net/any/path?x=1#f",
             "https://preview.example.net/live-sidekar?compact=1&demo=1"},
            {"HTTPS port kept", "https://preview.example.net:8443/",
             "https://preview.example.net:8443/live-sidekar?compact=1&demo=1"},
            {"explicit default port kept", "https://preview.example.net:443",
             "https://preview.example.net:443/live-sidekar?compact=1&demo=1"},
            {"scheme and host as QUrl reports them (lower case)", "HTTPS://Preview.Example.NET/",
             "https://preview.example.net/live-sidekar?compact=1&demo=1"},
            {"other loopback address over HTTP", "http://127.0.0.2/", nullptr},
            {"any-address over HTTP", "http://0.0.0.0:8787/", nullptr},
            {"port 0", "https://preview.example.net:0/", nullptr},
            {"port 0 written long", "http://127.0.0.1:0000000000000000000000000/", nullptr},
            {"localhost with a trailing dot over HTTP", "http://localhost./", nullptr},
            {"other IPv6 host over HTTP", "http://[::2]/", nullptr},
            {"other scheme on loopback", "ftp://127.0.0.1/", nullptr},
            {"web socket scheme", "wss://preview.example.net/", nullptr},
            {"no host", "https:///live-sidekar", nullptr},
            {"no scheme", "//preview.example.net/live-sidekar", nullptr},
            {"relative path", "/live-sidekar", nullptr},
            {"file address", "file:///tmp/page.html", nullptr},
    };
    for (const DemoCase& c : cases) {
        const std::optional<QUrl> demo = BridgeRavererion::demoURL(url(c.from));
        if (c.demo) {
            ASSERT_TRUE(demo.has_value()) << c.label;
            EXPECT_EQ(demo->toString(), QString::fromUtf8(c.demo)) << c.label;
        } else {
            EXPECT_FALSE(demo.has_value()) << c.label << ": " << demo->toString().toStdString();
        }
    }
}

TEST(SourceAddress, InitialAddressUsesOnlyAnAcceptablePreviewOrigin) {
    const QUrl hosted = BridgeRavererion::demo();
    const std::pair<std::optional<QString>, QUrl> cases[] = {
            {std::nullopt, hosted},
            {QStringLiteral("http://127.0.0.1:8787"),
             url("http://127.0.0.1:8787/live-sidekar?compact=1&demo=1")},
            {QStringLiteral("https://preview.example.net:8443/ignored?x=1"),
             url("https://preview.example.net:8443/live-sidekar?compact=1&demo=1")},
            {QStringLiteral(""), hosted},
            {QStringLiteral("not an address %%"), hosted},
            {QStringLiteral("http://preview.example.net"), hosted},
            {QStringLiteral("https://dj:secret@preview.example.net"), hosted},
            {QStringLiteral("ftp://127.0.0.1"), hosted},
            {QStringLiteral("127.0.0.1:8787"), hosted},
    };
    for (const auto& [origin, expected] : cases) {
        EXPECT_EQ(initialSourceURL(origin), expected) << origin.value_or("(absent)").toStdString();
    }
}

struct TrustCase {
    const char* address;
    const char* source;
    bool trusted;
};

TEST(SourceAddress, TrustedComparesSchemeHostAndEffectivePort) {
    const TrustCase cases[] = {
            {"https://h.example/a?x=1", "https://h.example:443/b?y=2", true},
            {"http://h.example/", "http://h.example:80/live-sidekar", true},
            {"https://h.example/", "http://h.example/", false},
            {"https://h.example:8443/", "https://h.example/", false},
            {"http://h.example:443/", "https://h.example/", false},
            {"https://h.example:80/", "http://h.example/", false},
            {"https://h.example/", "https://other.example/", false},
            {"https://h.example/", "https://sub.h.example/", false},
            {"http://127.0.0.1:8787/x", "http://127.0.0.1:8787/live-sidekar?compact=1", true},
            {"http://localhost:8787/", "http://127.0.0.1:8787/", false},
            {"http://[::1]:8787/page", "http://[::1]:8787/live-sidekar", true},
            {"https://dj:pw@h.example/#frag", "https://h.example/live-sidekar", true},
            {"https://H.EXAMPLE/", "https://h.example/", true},  // QUrl lowercases hosts
            {"about:blank", "https://h.example/", false},
            {"data:text/html,hello", "https://h.example/", false},
    };
    for (const TrustCase& c : cases) {
        EXPECT_EQ(trusted(url(c.address), url(c.source)), c.trusted)
                << c.address << " against " << c.source;
        EXPECT_EQ(trusted(url(c.source), url(c.address)), c.trusted)
                << c.source << " against " << c.address;
    }
}

TEST(AddressEntry, TypedTextIsTrimmedThenMustGiveADemoAddress) {
    const std::pair<const char*, const char*> accepted[] = {
            {"  http://127.0.0.1:8787  ", "http://127.0.0.1:8787/live-sidekar?compact=1&demo=1"},
            {"https://preview.example.net\n",
             "https://preview.example.net/live-sidekar?compact=1&demo=1"},
            {"\thttp://localhost:5173/app?token=x\r\n",
             "http://localhost:5173/live-sidekar?compact=1&demo=1"},
            // Typed without a scheme: HTTP for this machine, HTTPS elsewhere.
            {"127.0.0.1:8787", "http://127.0.0.1:8787/live-sidekar?compact=1&demo=1"},
            {" localhost:8787 ", "http://localhost:8787/live-sidekar?compact=1&demo=1"},
            {"[::1]:8787", "http://[::1]:8787/live-sidekar?compact=1&demo=1"},
            {"preview.example.net", "https://preview.example.net/live-sidekar?compact=1&demo=1"},
    };
    for (const auto& [typed, demo] : accepted) {
        const AddressEntry entry = enteredAddress(QString::fromUtf8(typed));
        ASSERT_TRUE(entry.accepted()) << typed;
        EXPECT_EQ(entry.demoURL->toString(), QString::fromUtf8(demo));
        EXPECT_TRUE(entry.rejection.isEmpty());
    }
    for (const char* typed :
         {"http://preview.example.net", "", "   ", "dj:pw@preview.example.net",
          "https://dj:pw@preview.example.net", "https://exa mple.net", "exa mple.net"}) {
        const AddressEntry entry = enteredAddress(QString::fromUtf8(typed));
        EXPECT_FALSE(entry.accepted()) << typed;
        EXPECT_EQ(entry.rejection,
                  u"Adresse invalide : utilisez HTTPS, ou une adresse locale de développement.");
    }
}

TEST(AddressEntry, PrefilledOriginReadsBackAsTheSameOrigin) {
    const std::pair<const char*, const char*> cases[] = {
            {"https://h.example/live-sidekar?compact=1&demo=1", "https://h.example"},
            {"http://127.0.0.1:8787/live-sidekar?e=1#x", "http://127.0.0.1:8787"},
            {"https://h.example:443/", "https://h.example:443"},
            {"http://[::1]:8787/live-sidekar", "http://[::1]:8787"},
    };
    for (const auto& [source, text] : cases) {
        const QUrl sourceURL = url(source);
        EXPECT_EQ(addressFieldText(sourceURL), QString::fromUtf8(text));
        const AddressEntry entry = enteredAddress(addressFieldText(sourceURL));
        ASSERT_TRUE(entry.accepted()) << text;
        EXPECT_TRUE(trusted(*entry.demoURL, sourceURL)) << text;
    }
}

}  // namespace
}  // namespace zix
