#pragma once

#include <optional>
#include <string>

namespace tarnis {

// One running program per settings folder. The first program started on a folder claims
// it by binding a socket in Linux's abstract namespace, under a name made of the user and
// the folder. The kernel lets go of the name when the process ends, however it ends, so a
// crash never leaves a stale claim behind; and the claim is no file, so a read-only or
// missing folder is no obstacle. A later start on the folder finds the name taken,
// connects, and asks the holder to bring its window to the front.

enum class ClaimOutcome {
    Claimed,     // the first program on the folder; later starts ask through listener()
    HandedOver,  // the holder confirmed that its window comes to the front
    NotAnswered, // a program holds the folder but gave no answer in time
    Unclaimed,   // no claim could be made (no socket, or the name held by a stranger):
                 // the program runs on its own
};

// The abstract socket name (without its leading NUL byte) of the claim on `folder`, as
// FolderClaim::folder() gives it, for the user `user`. The folder is hashed to fit the
// name's room; folders of one hash are not mistaken for each other, since a later start
// names its folder in its request and the holder compares.
std::string claimName(const std::string& folder, unsigned user);

class FolderClaim {
public:
    // Claims `nativeFolder` (a native path, which need not exist yet), or asks the program
    // that holds it to come to the front, handing it this start's activation token (what
    // the desktop gave this start to raise a window, empty when none) and waiting at most
    // `answerWaitMs` for its answer.
    static FolderClaim claim(const std::string& nativeFolder, const std::string& activationToken,
                             int answerWaitMs = 10000);

    FolderClaim(FolderClaim&& other) noexcept;
    FolderClaim& operator=(FolderClaim&& other) noexcept;
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;
    ~FolderClaim();

    ClaimOutcome outcome() const { return m_outcome; }
    // The folder as claims compare it: absolute, its existing part with links resolved.
    const std::string& folder() const { return m_folder; }
    // Claimed: the listening socket (non-blocking); it is readable when a later start waits.
    // -1 otherwise.
    int listener() const { return m_listener; }
    // Lets go of the claim at once, so a new start may take the folder.
    void release();

private:
    FolderClaim(ClaimOutcome outcome, std::string folder, int listener);

    ClaimOutcome m_outcome;
    std::string m_folder;
    int m_listener = -1;
};

// One later start's request, as the holder of a claim receives it: a connection of its
// own, read without ever blocking.
class RaiseRequest {
public:
    // The next start waiting on a claim's listener; nothing when none waits. Connections
    // of other users are closed unread.
    static std::optional<RaiseRequest> accept(int listener);

    RaiseRequest(RaiseRequest&& other) noexcept;
    RaiseRequest& operator=(RaiseRequest&& other) noexcept;
    RaiseRequest(const RaiseRequest&) = delete;
    RaiseRequest& operator=(const RaiseRequest&) = delete;
    ~RaiseRequest();

    // The connection, readable when more of the request has come.
    int socket() const { return m_socket; }

    enum class Progress { Incomplete, Complete, Broken };
    // Takes in what has arrived. Broken: the start went away before its request was whole,
    // or sent something that is not a request; nothing of it is to be acted on.
    Progress readAvailable();

    // Complete: the folder the start wants, as claims compare it, and its activation token.
    const std::string& folder() const { return m_folder; }
    const std::string& activationToken() const { return m_activationToken; }

    // Tells the start whether the window comes to the front for it, and ends the connection.
    void answer(bool raised);

private:
    explicit RaiseRequest(int socket);

    int m_socket = -1;
    std::string m_received;
    std::string m_folder;
    std::string m_activationToken;
};

} // namespace tarnis
