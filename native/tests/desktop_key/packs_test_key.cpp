// The pack code once more, trusting the desktop tests' pack-list key: the public key of the seed of
// 32 bytes 0x5a that tests/desktop/stage.test.mjs signs its pack list with.
#define WF_PACK_LIST_KEY "0d7550754e0800a5d237eef5826035766b9b3e5a15868a940ab289958788e3b0"
#include "packs.cpp"
