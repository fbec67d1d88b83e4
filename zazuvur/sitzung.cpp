/*
 * Logs in to the trading API, holds the API object with its two event sources, and takes them down
 * again. InitSession sets status_ to 1 once the API confirms the login, and SF hands the object
 * out only in that state. Both ways down, CloseSession and the destructor, detach the event
 * sources before they log out, but only CloseSession tells the user when the logout fails.
 */
#include "zazuvur/sitzung.h"

#include <optional>

#include "platform/fehler.h"
#include "zazuvur/modul.h"

namespace vqx::zazuvur {

namespace M = ZazuvurModul;

clZazuvurSession::~clZazuvurSession() {
    // Detached first, so an event raised during the logout cannot reach an object that is being
    // destroyed.
    trenne();
    if (api_) schritt([&] { api_->Logout(); });
    api_.reset();
}

void clZazuvurSession::trenne() {
    if (SessionLogout) schritt([&] { SessionLogout->Verbinde(nullptr); });
    SessionLogout.reset();
    if (QuoteStatus) schritt([&] { QuoteStatus->Verbinde(nullptr); });
    QuoteStatus.reset();
}

bool clZazuvurSession::InitSession() {
    // When already logged in, a further call returns true without a second login; after a failed
    // attempt it tries again with a new API object.
    if (status_ != 1) {
        try {
            auto neu = M::NeueApi();
            if (!neu) api::ApiFehler("Das Objekt der Zazuvur-API kann nicht erzeugt werden", 429);
            neu->LoginWithAddOnName(AddOnName);
            // An object kept from an earlier attempt goes without a logout.
            api_ = std::move(neu);
            if (api_->IsLoggedIn()) {
                status_ = 1;
                QuoteStatus = api_->QuotesStatusEvents();
                QuoteStatus->Verbinde(this);
                SessionLogout = api_->LogoutEvents();
                SessionLogout->Verbinde(this);
            }
        } catch (const std::exception& e) {
            M::ZeigeMeldung("Fehler beim Login aufgetreten: " + Fehlertext(e), meldung::OK);
        }
    }
    return status_ == 1;
}

void clZazuvurSession::CloseSession() {
    std::optional<std::string> fehler;
    auto versuche = [&](auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            // A later failure replaces an earlier one: if Logout and IsLoggedIn both throw, the
            // message carries the text from IsLoggedIn.
            fehler = Fehlertext(e);
        }
    };
    versuche([&] {
        if (SessionLogout) SessionLogout->Verbinde(nullptr);
    });
    SessionLogout.reset();
    versuche([&] {
        if (QuoteStatus) QuoteStatus->Verbinde(nullptr);
    });
    QuoteStatus.reset();
    if (api_) {
        versuche([&] { api_->Logout(); });
        // A logout that cannot be confirmed counts as not done.
        bool angemeldet = true;
        versuche([&] { angemeldet = api_->IsLoggedIn(); });
        // Errors from the steps above stay unreported once the API confirms the logout.
        if (angemeldet)
            schritt([&] {
                M::ZeigeMeldung(
                    "Hinweis: Die Verbindung mit Zazuvur konnte nicht ordnungsgemäß beendet "
                    "werden." +
                        (fehler ? " Fehler: " + *fehler : std::string()),
                    meldung::OK);
            });
    }
    api_.reset();
    status_ = 0;
}

std::shared_ptr<api::TradingApi> clZazuvurSession::SF() const {
    // A caller's copy keeps the API object alive even after CloseSession has dropped its own.
    return status_ == 1 ? api_ : nullptr;
}

void clZazuvurSession::QuoteStatus_OnQuotesStatusChange(std::int32_t) {}
void clZazuvurSession::SessionLogout_OnLogout() {}
void clZazuvurSession::OnQuotesStatusChange(std::int32_t status) {
    QuoteStatus_OnQuotesStatusChange(status);
}
void clZazuvurSession::OnLogout() { SessionLogout_OnLogout(); }

}  // namespace vqx::zazuvur
