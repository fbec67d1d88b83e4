#pragma once
// clZazuvurSession: the edition's one session with the Zazuvur trading API.
// Start-up makes it and calls InitSession once; everything that talks to the
// API asks it for the API object through SF (nothing while not logged in)
// and looks at Status first; the unload calls CloseSession.
//
// Two states: logged out (Status 0) and logged in (Status 1). The API's own
// logout and status events change nothing: a session that once logged in
// counts as logged in until CloseSession.
#include <cstdint>
#include <memory>

#include "zazuvur/api/tradingapi.h"

namespace vqx::zazuvur {

class clZazuvurSession : public api::QuotesStatusEmpfaenger, public api::LogoutEmpfaenger {
  public:
    static constexpr const char* AddOnName = "Kelmoran VQX";

    clZazuvurSession() = default;
    // A session object still held is logged out and released, without a message.
    ~clZazuvurSession() override;
    clZazuvurSession(const clZazuvurSession&) = delete;
    clZazuvurSession& operator=(const clZazuvurSession&) = delete;

    // Logs in unless logged in already; true when logged in at its end. An
    // error is shown ("Fehler beim Login aufgetreten: ...") and the login
    // counts as far as it came.
    bool InitSession();
    // Logs out and releases the API object; Status 0 afterwards. Never raises.
    void CloseSession();

    // The API object while logged in, otherwise nullptr.
    std::shared_ptr<api::TradingApi> SF() const;
    std::int32_t Status() const { return status_; }

    // The two API events: nothing happens.
    void QuoteStatus_OnQuotesStatusChange(std::int32_t Status);
    void SessionLogout_OnLogout();

  private:
    void OnQuotesStatusChange(std::int32_t status) override;
    void OnLogout() override;
    void trenne();

    std::shared_ptr<api::TradingApi> api_;
    std::int32_t status_ = 0;
    std::shared_ptr<api::Ereignisquelle<api::QuotesStatusEmpfaenger>> QuoteStatus;
    std::shared_ptr<api::Ereignisquelle<api::LogoutEmpfaenger>> SessionLogout;
};

}  // namespace vqx::zazuvur
