#pragma once
// simtws as a child process on a free loopback port, for tests that run
// rec_ib as a program: it records from simtws as with the run command.
// Stopped (TERM, then waited for) when the object goes.
#include "platform/testprozess.h"

namespace vqx::test {

class SimTwsProzess : public Simulatorprozess {
public:
    explicit SimTwsProzess(const char* programm) : Simulatorprozess(programm, "VQX_SIM_TWS_PORT") {}
};

}  // namespace vqx::test
