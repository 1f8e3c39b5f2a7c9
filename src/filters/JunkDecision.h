#pragma once

class Message;

// The junk decision for one received mail message, in three stages:
// 1. sender exceptions (skipped when From names one of the user's
//    identities): the bare From address, then the bare Resent-From address
//    (empty when there is none), is not junk when the address book knows it
//    (JunkCheckContacts) or an approved sender matches it
//    (JunkCheckWhitelist);
// 2. the adaptive test (BayesEnabled): junk at or above BayesThreshold;
// 3. the basic test (FilterSpam): junk unless the mail is addressed to the
//    user or an own address, carries "Mailing-List" or "X-Loop", has its
//    Reply-To address in To or CC, or a Sender or Return-Path address that
//    contains "owner".
// A finding of the adaptive or the basic test is counted in the
// classifier's counters.
bool isJunk(Message &message);

// The adaptive test alone: false, with probability 0, until the effective
// junk and good counts each reach BayesRequiredMessages; else the score
// (neutral tokens skipped), logged, against BayesThreshold.
bool isJunkByBayes(Message &message, int *probability);
