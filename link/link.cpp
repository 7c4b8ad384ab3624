// The link's operations over whichever backend is linked in, and its handler, which runs
// inside the drawing layer's waits through their hook.
#include "link/link.h"

#include "gfx/graphics2.h"
#include "link/link_backend.h"
#include "link/ws_url.h"

namespace {

void (*link_handler)() = nullptr;
std::string ca_file;  // set_link_ca_file's

// Takes the handler away while it runs and gives it back however the handler ends (a
// handler may end the screen that waits by throwing).
struct link_handler_lent {
    void (*handler)();
    ~link_handler_lent() { link_handler = handler; }
};

// The drawing layer's waits call this once they have handled input: a link event pending
// goes to the link handler. True when the handler ran.
bool answer_link() {
    if (link_handler == nullptr || !link_backend_pending()) return false;
    link_handler_lent lent{link_handler};
    link_handler = nullptr;
    lent.handler();
    return true;
}

}  // namespace

bool link_open(const std::string& url) {
    const std::optional<ws_url> parsed = parse_ws_url(url);
    if (!parsed) return false;
    link_backend_close();
    link_backend_open(*parsed);
    return true;
}

void set_link_ca_file(const std::string& file) { ca_file = file; }

const std::string& link_ca_file() { return ca_file; }

void link_send(const std::string& text) { link_backend_send(text); }

std::optional<link_event> link_next() { return link_backend_take(); }

bool link_server_choosable() { return link_backend_server_choosable(); }

void link_close() { link_backend_close(); }

void set_link_handler(void (*handler)()) {
    link_handler = handler;
    set_wait_hook(handler != nullptr ? answer_link : nullptr);
}

int delay_until_link(int ms) { return delay_until_woken(ms, link_backend_pending, link_backend_live); }
