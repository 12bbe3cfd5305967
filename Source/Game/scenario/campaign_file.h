// Reading a campaign from a campaign game file.
#pragma once

class Campaign;
class Stream;

// Builds the current campaign from an open campaign file; null when the file
// does not hold a campaign the program can read.
Campaign* readCampaignFile(Stream& file);
