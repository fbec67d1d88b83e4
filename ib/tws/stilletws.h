#pragma once
// A TWS control for tests and benchmarks that answers nothing: it connects at
// once and takes every request without a word. Doubles derive from it and
// override only the operations they watch or answer.
#include <string>

#include "ib/tws/twscontrol.h"

namespace vqx::tws {

class StilleTws : public TwsControl {
public:
    void setzeEreignisse(TwsEreignisse* e) override { e_ = e; }
    void connect(const std::string&, int, int, bool) override { verbunden_ = true; }
    void disconnect() override { verbunden_ = false; }
    std::string connectionTime() const override { return verbunden_ ? "20261215 12:00:00 CET" : ""; }
    int serverVersion() const override { return verbunden_ ? 176 : 0; }
    void reqCurrentTime() override {}
    void reqMktData(int, const std::string&, const std::string&, const std::string&, double,
                    const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&, const std::string&, bool, bool, const TwsTagList&) override {}
    void reqMktDataByLocalSymbol(int, const std::string&, const std::string&, const std::string&,
                                 const std::string&, const std::string&, const std::string&, bool, bool,
                                 const TwsTagList&) override {}
    void reqMktDepth(int, const std::string&, const std::string&, const std::string&, double,
                     const std::string&, const std::string&, const std::string&, const std::string&, int,
                     bool, const TwsTagList&) override {}
    void reqMktDepthByLocalSymbol(int, const std::string&, const std::string&, const std::string&,
                                  const std::string&, int, bool, const TwsTagList&) override {}
    void cancelMktData(int) override {}
    void cancelMktDepth(int, bool) override {}
    void reqAccountUpdates(bool, const std::string&) override {}
    TwsContract newContract() override { return {}; }
    TwsTagList newTagList() override { return {}; }
    void reqContractDetails(int, const TwsContract&) override {}
    void reqHistoricalData(int, const TwsContract&, const std::string&, const std::string&,
                           const std::string&, const std::string&, bool, int, bool,
                           const TwsTagList&) override {}

protected:
    TwsEreignisse* e_ = nullptr;
    bool verbunden_ = false;
};

}  // namespace vqx::tws
