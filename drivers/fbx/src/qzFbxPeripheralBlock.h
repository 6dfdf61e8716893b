#pragma once

#include <qzFBX/qzFbxPeripheral.h>

#include <list>
#include <memory>

/// One block of the store: its buffer (null while it is out of memory), its
/// place in the in-memory list, and the flags the saver shares.
struct qzFbxPeripheral::Block {
  std::unique_ptr<char[]> buffer;
  std::list<Block*>::iterator inMemory;
  // Under the store's mutex: the block's file holds its bytes; the block
  // waits in the save queue.
  bool saved = false;
  bool queued = false;
};
