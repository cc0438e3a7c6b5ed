#pragma once
// A loopback HTTPS server for tests: a CA of its own, a server certificate
// it signed for 127.0.0.1 and localhost, a second CA that signed nothing,
// and tests/platform/http/tls_server.py serving on a free port.
#include "platform/services/child_process.h"
#include "support/scratch_folder.h"

#include <memory>
#include <string>

class LoopbackTlsServer {
public:
    // False (with the reason) when openssl or python3 failed.
    bool start(const char* script, std::string& reason);
    void stop();

    const std::string& folder() const { return dir; }
    const std::string& port() const { return portText; }
    std::string caFile() const { return dir + "/ca.pem"; }
    std::string otherCaFile() const { return dir + "/other.pem"; }
    // Every path the server was asked for, one a line.
    std::string hits() const;

private:
    bool makeCertificates() const;

    std::unique_ptr<ScratchFolder> scratch;
    std::unique_ptr<iplug::ChildProcess> server;
    std::string dir, portText;
};

// One server for a whole test suite: started from SetUpTestSuite (a failed
// start fails the suite), stopped from TearDownTestSuite.
void startSuiteServer(LoopbackTlsServer*& server, const char* script);
void stopSuiteServer(LoopbackTlsServer*& server);

// The whole of a small file, empty when there is none.
std::string readWholeFile(const std::string& path);
