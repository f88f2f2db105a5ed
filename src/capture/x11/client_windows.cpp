/*
 * Lists the application windows of an X11 display, topmost first. listClientWindows reads the
 * root's children, and shownTopLevels keeps those that are viewable, not override-redirect and
 * InputOutput. clientsOf then finds the client window each top level holds by looking for WM_STATE
 * up to three levels down. askAbout sends every per-client request before clientFrom reads any
 * reply, so the requests share round trips instead of waiting one by one. Windows that are not
 * viewable or are typed as desktop are dropped, and connection loss is checked once all replies
 * are read.
 */
#include "capture/x11/client_windows.h"

#include "capture/x11/x11_errors.h"
#include "capture/x11/xcb_reply.h"

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>

namespace zix {

namespace {

// Reparenting window managers put the client inside one or more frame windows; the search stops
// this many levels below the top level.
constexpr int maximumFrameDepth = 3;

// The request asks for no data, so only the type matters: XCB_NONE means the property is absent,
// and a failed reply counts as absent too.
bool hasProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    XcbPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    return reply && reply->type != XCB_NONE;
}

xcb_get_property_cookie_t propertyPresence(xcb_connection_t* c, xcb_window_t window,
                                           xcb_atom_t property) {
    // A long_length of 0 returns the property's type but none of its contents, which is enough to
    // test whether it exists.
    return xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, xcb_query_tree_cookie_t cookie) {
    XcbPointer<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, cookie, nullptr));
    // A window destroyed since the request was sent gives no reply, and so no children.
    if (!reply) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    return {children, children + xcb_query_tree_children_length(reply.get())};
}

// The root's children that can hold an application window, bottom to top.
std::vector<xcb_window_t> shownTopLevels(const XcbConnection& connection,
                                         const std::vector<xcb_window_t>& children) {
    xcb_connection_t* c = connection.get();
    // All requests go out before the first reply is read, so the whole batch costs about one round
    // trip.
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(children.size());
    for (xcb_window_t child : children) {
        cookies.push_back(xcb_get_window_attributes(c, child));
    }
    std::vector<xcb_window_t> shown;
    for (size_t i = 0; i < children.size(); ++i) {
        XcbPointer<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, cookies[i], nullptr));
        // Override-redirect windows bypass the window manager, and InputOnly windows have no
        // pixels to capture.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            !attributes->override_redirect && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            shown.push_back(children[i]);
        }
    }
    return shown;
}

// For each top-level window, the client it holds (0 when none): itself when it carries
// WM_STATE, else the first window carrying it a few levels below, else itself when it
// has WM_CLASS (no window manager).
std::vector<xcb_window_t> clientsOf(const XcbConnection& connection,
                                    const std::vector<xcb_window_t>& topLevels) {
    xcb_connection_t* c = connection.get();
    // 0 marks "no client yet"; an X window ID is never 0.
    std::vector<xcb_window_t> clients(topLevels.size(), 0);
    std::vector<xcb_get_property_cookie_t> stateCookies;
    std::vector<xcb_get_property_cookie_t> classCookies;
    for (xcb_window_t top : topLevels) {
        stateCookies.push_back(propertyPresence(c, top, connection.wmState()));
        classCookies.push_back(propertyPresence(c, top, XCB_ATOM_WM_CLASS));
    }
    std::vector<bool> hasClass(topLevels.size());
    struct Pending {
        size_t top;
        xcb_window_t window;
    };
    std::vector<Pending> frontier;
    for (size_t i = 0; i < topLevels.size(); ++i) {
        hasClass[i] = hasProperty(c, classCookies[i]);
        if (hasProperty(c, stateCookies[i])) {
            clients[i] = topLevels[i];
        } else {
            frontier.push_back({i, topLevels[i]});
        }
    }
    // Breadth-first search, one level per pass, with each level's tree and WM_STATE requests
    // batched. A client two frames deep is found on the second pass, and one three levels below
    // the top level on the third.
    for (int depth = 0; depth < maximumFrameDepth && !frontier.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> treeCookies;
        for (const Pending& pending : frontier) {
            treeCookies.push_back(xcb_query_tree(c, pending.window));
        }
        std::vector<Pending> below;
        for (size_t i = 0; i < frontier.size(); ++i) {
            for (xcb_window_t child : childrenOf(c, treeCookies[i])) {
                below.push_back({frontier[i].top, child});
            }
        }
        std::vector<xcb_get_property_cookie_t> belowStates;
        for (const Pending& pending : below) {
            belowStates.push_back(propertyPresence(c, pending.window, connection.wmState()));
        }
        std::vector<Pending> next;
        for (size_t i = 0; i < below.size(); ++i) {
            // The first child found with WM_STATE at the shallowest level wins; the zero check
            // keeps a later sibling from replacing it.
            if (hasProperty(c, belowStates[i]) && clients[below[i].top] == 0) {
                clients[below[i].top] = below[i].window;
            }
        }
        // Only branches of top levels still without a client go one level deeper.
        for (const Pending& pending : below) {
            if (clients[pending.top] == 0) {
                next.push_back(pending);
            }
        }
        frontier = std::move(next);
    }
    // Without a window manager nobody sets WM_STATE, so a top level that has WM_CLASS is taken as
    // its own client.
    for (size_t i = 0; i < topLevels.size(); ++i) {
        if (clients[i] == 0 && hasClass[i]) {
            clients[i] = topLevels[i];
        }
    }
    return clients;
}

// The layer for the window's EWMH type; nothing for a desktop window.
std::optional<int> layerFor(const xcb_ewmh_connection_t& ewmh,
                            const std::vector<xcb_atom_t>& types) {
    // The first recognized type in the list decides, and a desktop type drops the window whatever
    // follows it.
    for (xcb_atom_t type : types) {
        if (type == ewmh._NET_WM_WINDOW_TYPE_DESKTOP) {
            return std::nullopt;
        }
        if (type == ewmh._NET_WM_WINDOW_TYPE_NORMAL || type == ewmh._NET_WM_WINDOW_TYPE_DIALOG) {
            return normalLayer;
        }
        if (type == ewmh._NET_WM_WINDOW_TYPE_UTILITY || type == ewmh._NET_WM_WINDOW_TYPE_TOOLBAR ||
            type == ewmh._NET_WM_WINDOW_TYPE_SPLASH) {
            return floatingLayer;
        }
        if (type == ewmh._NET_WM_WINDOW_TYPE_DOCK) {
            return dockLayer;
        }
        if (type == ewmh._NET_WM_WINDOW_TYPE_MENU ||
            type == ewmh._NET_WM_WINDOW_TYPE_DROPDOWN_MENU ||
            type == ewmh._NET_WM_WINDOW_TYPE_POPUP_MENU ||
            type == ewmh._NET_WM_WINDOW_TYPE_TOOLTIP ||
            type == ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION ||
            type == ewmh._NET_WM_WINDOW_TYPE_COMBO || type == ewmh._NET_WM_WINDOW_TYPE_DND) {
            return popupLayer;
        }
        // An unknown type: the next one in the list is the fallback.
    }
    // A window with no type, or with none recognized, is treated as a normal window.
    return normalLayer;
}

struct ClientCookies {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
    xcb_get_property_cookie_t netName;
    xcb_get_property_cookie_t name;
    xcb_get_property_cookie_t windowClass;
    xcb_get_property_cookie_t type;
    xcb_res_query_client_ids_cookie_t owner;
};

ClientCookies askAbout(const XcbConnection& connection, xcb_window_t client) {
    xcb_connection_t* c = connection.get();
    // The xcb_ewmh calls take a non-const connection, hence the cast.
    auto& ewmh = const_cast<xcb_ewmh_connection_t&>(connection.ewmh());
    ClientCookies cookies{};
    cookies.attributes = xcb_get_window_attributes(c, client);
    cookies.geometry = xcb_get_geometry(c, client);
    // Translating the client's origin to root coordinates gives its place on screen even inside a
    // frame, where the geometry position is relative to the parent.
    cookies.position = xcb_translate_coordinates(c, client, connection.root(), 0, 0);
    cookies.netName = xcb_ewmh_get_wm_name(&ewmh, client);
    cookies.name = xcb_icccm_get_wm_name(c, client);
    cookies.windowClass = xcb_icccm_get_wm_class(c, client);
    cookies.type = xcb_ewmh_get_wm_window_type(&ewmh, client);
    // Without the X-Resource extension the owner cookie stays zeroed, and processIDFrom is told
    // not to read it.
    if (connection.hasResource()) {
        xcb_res_client_id_spec_t spec{client, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        cookies.owner = xcb_res_query_client_ids(c, 1, &spec);
    }
    return cookies;
}

std::optional<QString> titleFrom(const XcbConnection& connection, const ClientCookies& cookies) {
    auto& ewmh = const_cast<xcb_ewmh_connection_t&>(connection.ewmh());
    std::optional<QString> title;
    xcb_ewmh_get_utf8_strings_reply_t netName{};
    // _NET_WM_NAME (UTF-8) is preferred; WM_NAME's reply is still read and wiped even when it is
    // not used.
    if (xcb_ewmh_get_wm_name_reply(&ewmh, cookies.netName, &netName, nullptr)) {
        title = QString::fromUtf8(netName.strings, netName.strings_len);
        xcb_ewmh_get_utf8_strings_reply_wipe(&netName);
    }
    xcb_icccm_get_text_property_reply_t name{};
    if (xcb_icccm_get_wm_name_reply(connection.get(), cookies.name, &name, nullptr)) {
        if (!title) {
            // A WM_NAME in UTF8_STRING is decoded as UTF-8, and any other encoding as Latin-1.
            title = name.encoding == ewmh.UTF8_STRING
                            ? QString::fromUtf8(name.name, name.name_len)
                            : QString::fromLatin1(name.name, name.name_len);
        }
        xcb_icccm_get_text_property_reply_wipe(&name);
    }
    if (title) {
        // Some clients store a terminating NUL in the property.
        while (title->endsWith(QChar(0))) {
            title->chop(1);
        }
    }
    return title;
}

std::optional<qint32> processIDFrom(xcb_connection_t* c, const ClientCookies& cookies, bool asked) {
    if (!asked) {
        return std::nullopt;
    }
    XcbPointer<xcb_res_query_client_ids_reply_t> reply(
            xcb_res_query_client_ids_reply(c, cookies.owner, nullptr));
    if (!reply) {
        return std::nullopt;
    }
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
         xcb_res_client_id_value_next(&ids)) {
        // Only an entry whose mask has the local-PID bit and which carries at least one value is
        // used.
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(ids.data) >= 1) {
            const quint32 pid = *xcb_res_client_id_value_value(ids.data);
            // Zero and values above qint32's maximum are rejected, so the pid fits the signed
            // processID.
            if (pid > 0 && pid <= quint32(std::numeric_limits<qint32>::max())) {
                return qint32(pid);
            }
        }
    }
    return std::nullopt;
}

// Reads every reply of one client, always, so that no reply is left behind.
std::optional<ClientWindow> clientFrom(const XcbConnection& connection, xcb_window_t client,
                                       xcb_window_t top, const ClientCookies& cookies) {
    xcb_connection_t* c = connection.get();
    auto& ewmh = const_cast<xcb_ewmh_connection_t&>(connection.ewmh());
    XcbPointer<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, cookies.attributes, nullptr));
    XcbPointer<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, cookies.geometry, nullptr));
    XcbPointer<xcb_translate_coordinates_reply_t> position(
            xcb_translate_coordinates_reply(c, cookies.position, nullptr));
    ClientWindow window;
    window.window = client;
    window.topLevel = top;
    window.title = titleFrom(connection, cookies);
    xcb_icccm_get_wm_class_reply_t windowClass{};
    if (xcb_icccm_get_wm_class_reply(c, cookies.windowClass, &windowClass, nullptr)) {
        window.instanceName = QString::fromLocal8Bit(windowClass.instance_name);
        window.className = QString::fromLocal8Bit(windowClass.class_name);
        xcb_icccm_get_wm_class_reply_wipe(&windowClass);
    }
    std::vector<xcb_atom_t> types;
    xcb_ewmh_get_atoms_reply_t typeReply{};
    if (xcb_ewmh_get_wm_window_type_reply(&ewmh, cookies.type, &typeReply, nullptr)) {
        types.assign(typeReply.atoms, typeReply.atoms + typeReply.atoms_len);
        xcb_ewmh_get_atoms_reply_wipe(&typeReply);
    }
    // Read before the early returns, so this reply is consumed even for windows that are dropped.
    window.processID = processIDFrom(c, cookies, connection.hasResource());
    // A window unmapped or destroyed since it was listed is dropped here, once its replies are
    // read.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry || !position) {
        return std::nullopt;
    }
    const std::optional<int> layer = layerFor(ewmh, types);
    if (!layer) {
        return std::nullopt;
    }
    window.layer = *layer;
    // Pixels: the client's own size, without any frame border, at its position on the root.
    window.frame = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
    return window;
}

}  // namespace

Result<std::vector<ClientWindow>> listClientWindows(const XcbConnection& connection) {
    xcb_connection_t* c = connection.get();
    // The error reply is owned here, so it is freed on every return.
    XcbPointer<xcb_generic_error_t> error;
    xcb_generic_error_t* rawError = nullptr;
    XcbPointer<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), &rawError));
    error.reset(rawError);
    if (!tree) {
        // When the connection has broken, a failed root query is reported as a lost connection
        // rather than a failed listing.
        if (!connection.healthy()) {
            return x11Error(X11Error::connectionLost);
        }
        return x11Error(X11Error::listingFailed,
                        error ? QStringLiteral("erreur X %1").arg(error->error_code) : QString());
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> topLevels = shownTopLevels(
            connection, {children, children + xcb_query_tree_children_length(tree.get())});
    const std::vector<xcb_window_t> clients = clientsOf(connection, topLevels);

    // Cookies for top levels without a client stay default-constructed and are never read.
    std::vector<ClientCookies> cookies(topLevels.size());
    for (size_t i = 0; i < topLevels.size(); ++i) {
        if (clients[i] != 0) {
            cookies[i] = askAbout(connection, clients[i]);
        }
    }
    std::vector<ClientWindow> windows;
    for (size_t i = 0; i < topLevels.size(); ++i) {
        if (clients[i] == 0) {
            continue;
        }
        if (auto window = clientFrom(connection, clients[i], topLevels[i], cookies[i])) {
            windows.push_back(std::move(*window));
        }
    }
    // Replies on a dead connection just come back empty, which would make a short list look like
    // success, so the connection is checked only after every reply.
    if (!connection.healthy()) {
        return x11Error(X11Error::connectionLost);
    }
    // The stacking order is bottom to top; list the topmost first.
    std::reverse(windows.begin(), windows.end());
    return windows;
}

}  // namespace zix
