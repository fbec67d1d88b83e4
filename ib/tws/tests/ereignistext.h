#pragma once
// Every event of a TWS control as one line of text, so event sequences are
// compared as lists of strings.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ib/tws/twscontrol.h"

namespace vqx::test {

class Ereignistext : public tws::TwsEreignisse {
public:
    std::vector<std::string> zeilen;
    std::function<void(const std::string&)> danach;

    void connectionClosed() override { neu("connectionClosed"); }
    void currentTime(std::int64_t t) override { neu("currentTime " + std::to_string(t)); }
    void errMsg(int id, int code, const std::string& text, const std::string& json) override {
        neu(zeile("errMsg", id, code) + " " + text + (json.empty() ? "" : " json=" + json));
    }
    void nextValidId(int id) override { neu(zeile("nextValidId", id)); }
    void tickPrice(int id, int typ, double preis, bool a, bool p, bool o) override {
        neu(zeile("tickPrice", id, typ, preis, a, p, o));
    }
    void tickSize(int id, int typ, double g) override { neu(zeile("tickSize", id, typ, g)); }
    void tickString(int id, int typ, const std::string& v) override { neu(zeile("tickString", id, typ) + " " + v); }
    void updateAccountValue(const std::string& k, const std::string& v, const std::string& w,
                            const std::string& konto) override {
        neu("updateAccountValue " + k + "|" + v + "|" + w + "|" + konto);
    }
    void updateMktDepth(int id, int pos, int op, int seite, double preis, double g) override {
        neu(zeile("updateMktDepth", id, pos, op, seite, preis, g));
    }
    void updatePortfolioEx(const tws::TwsContract& c, double pos, double preis, double wert, double einstand,
                           double offen, double realisiert, const std::string& konto) override {
        neu("updatePortfolioEx " + c.symbol + "|" + c.secType + "|" + c.expiry + "|" + zahl(c.strike) + "|" +
            c.right + "|" + c.multiplier + "|" + c.primaryExchange + "|" + c.currency + "|" + c.localSymbol +
            zeile("", pos, preis, wert, einstand, offen, realisiert) + " " + konto);
    }
    void contractDetailsEx(int id, const tws::TwsContractDetails& d) override {
        neu(zeile("contractDetailsEx", id) + " " + d.contract.symbol + "|" + d.contract.secType + "|" +
            d.contract.exchange + "|" + d.contract.primaryExchange + "|" + d.contract.currency + "|" +
            d.contract.localSymbol + "|" + d.marketName + "|" + d.longName + "|" + d.timeZoneId +
            zeile("", d.conId, d.minTick));
    }
    void historicalData(int id, const std::string& datum, double o, double h, double l, double c, double vol,
                        int anzahl, double wap, bool luecken) override {
        neu(zeile("historicalData", id) + " " + datum + zeile("", o, h, l, c, vol, anzahl, wap, luecken));
    }
    void historicalDataEnd(int id, const std::string& von, const std::string& bis) override {
        neu(zeile("historicalDataEnd", id) + " " + von + " " + bis);
    }

    static std::string zahl(double x) {
        std::ostringstream s;
        s.precision(17);
        s << x;
        return s.str();
    }

private:
    template <class... T>
    static std::string zeile(const std::string& art, T... werte) {
        std::string s = art;
        ((s += " " + zahl(static_cast<double>(werte))), ...);
        return s;
    }
    void neu(const std::string& z) {
        zeilen.push_back(z);
        if (danach) danach(z);
    }
};

}  // namespace vqx::test
