#pragma once

// Why a protocol engine reports: the reason code of fetchError and
// sendError. The account turns each code into the sentence the user sees
// (its error reporting); 0 to 2 carry no sentence. Codes above 12 count as
// 0. The values are fixed: they are what every engine and the error
// reporting agree on.
enum AccountFetchReason : int {
    FetchReasonNone = 0,
    // The transfer was aborted, or its account, folder or outbox vanished.
    FetchAborted = 1,
    // A local failure that its own code has already reported (for example
    // a message the store refused).
    FetchLocalFailure = 2,
    // The connection failed: refused, unreachable, broken, or a server
    // certificate that does not verify.
    FetchConnectFailed = 3,
    // The server's greeting refused the service.
    FetchServiceUnavailable = 4,
    // The server answered something the engine did not expect (5, 8, 9).
    FetchUnexpectedResponse = 5,
    FetchCompletedWithErrors = 6,
    // The login was refused: the next transfer asks for the login again.
    FetchLoginRefused = 7,
    FetchUnexpectedResponse8 = 8,
    FetchNoSuchMessage = 9,
    FetchTimedOut = 10,
    // The server answered a command with an error response of its own.
    FetchServerError = 11,
    FetchConnectionClosed = 12,
};
