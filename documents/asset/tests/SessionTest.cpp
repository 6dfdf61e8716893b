/*
 * Exercises the ordered list of containers in a session: adding, moving, removing, storing and
 * reading back, with the signals that go with these. The session keeps what it is given until a
 * removal hands the container to the caller or deletes it, and a container deleted from outside
 * drops out of the list. Several tests fill a session with containers named by their place and
 * compare the joined names, which show the order at once. Storing goes through a PrivateContainer
 * record, from which the factory can rebuild a session. Slots either record what they are told or
 * delete objects while the emitting call is still running.
 */
#include <TaskCore/Container.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/Session.h>
#include <TaskCore/factory.h>

#include "DocumentTestSupport.h"
#include "QzLogCapture.h"
#include "TestContents.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using kv::asset::Container;
using kv::asset::ContainerInterface;
using kv::asset::Session;
using tasktest::Access;

namespace {

/// Containers named "0", "1", ... in a session, in that order.
std::vector<Container*> Fill(Session& session, int count) {
  std::vector<Container*> containers;
  for (int i = 0; i < count; ++i) {
    auto* container = new Container;
    container->setName(QString::number(i));
    // An index of -1 appends, which is what makes a container's name equal its place.
    EXPECT_TRUE(session.addContainer(container, -1));
    containers.push_back(container);
  }
  return containers;
}

// Joined without a separator, which stays unambiguous as long as tests give one-character names to
// the containers they compare.
std::string Names(const Session& session) {
  std::string names;
  for (const Container* container : session.getContainers())
    names += container->getName().toStdString();
  return names;
}

} // namespace

TEST(Session, ContainerPlaces) {
  Session session;
  std::vector<std::pair<int, int>> added;
  QObject::connect(&session, &Session::containerAdded,
                   [&added, &session](Container* c, int index) {
                     added.emplace_back(c->getName().toInt(), index);
                     // When the signal arrives the container must already be in the list, at the
                     // index told.
                     EXPECT_EQ(session.getContainerAt(index), c);
                   });
  Fill(session, 2);
  auto* third = new Container;
  third->setName("2");
  // An index past the end is cut to the end: 5 with two containers held gives place 2, and the
  // signal tells the place taken, not the one asked for.
  ASSERT_TRUE(session.addContainer(third, 5));
  EXPECT_EQ(added.back(), std::make_pair(2, 2));
  auto* front = new Container;
  front->setName("F");
  ASSERT_TRUE(session.addContainer(front, 0));
  EXPECT_EQ(added.back(), std::make_pair(0, 0));
  EXPECT_EQ(Names(session), "F012");

  // The rows share one session, so each starts from the order the previous row left. With F012,
  // {0, 9} takes out F and puts it last, giving 012F and destination 3. {1, 1} changes nothing but
  // still signals, whereas {4, 0} names a source past the end, so it neither moves nor signals.
  // {2, 3} puts 1 behind 2, giving F021.
  struct Move {
    unsigned from, to;
    std::string after;
    int destination; // -1: no signal
  } moves[] = {
      {0, 9, "012F", 3}, {3, 0, "F012", 0}, {1, 1, "F012", 1}, {4, 0, "F012", -1}, {2, 3, "F021", 3},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.after);
    std::vector<int> destinations;
    const auto connection = QObject::connect(
        &session, &Session::containerMoved,
        [&destinations](const kv::asset::tContainerId&, int d) { destinations.push_back(d); });
    session.moveContainer(m.from, m.to);
    // The slot holds a reference to this row's vector. Left connected, it would write to a
    // destroyed vector during the next row's move.
    QObject::disconnect(connection);
    EXPECT_EQ(Names(session), m.after);
    EXPECT_EQ(destinations, m.destination < 0 ? std::vector<int>{} : std::vector<int>{m.destination});
  }

  // For a lookup, -1 means the first container, although it means the end when adding. In an empty
  // session it gives null, as checked last.
  EXPECT_EQ(session.getContainerAt(-1), session.getContainers().front());
  EXPECT_EQ(session.getContainerAt(0), session.getContainers().front());
  EXPECT_EQ(session.getContainerAt(3), session.getContainers().back());
  EXPECT_EQ(session.getContainerAt(4), nullptr);
  // The order is unsigned, so an unknown id is answered with the largest 32-bit value instead of a
  // negative number.
  EXPECT_EQ(session.getContainerOrder("unknown"), 0xFFFFFFFFu);
  EXPECT_EQ(session.getContainerOrder(third->getContainerId()), 2u);
  // Starts at a value no lookup here would give, so the -1 below must have been written by the
  // failed search.
  int index = 7;
  EXPECT_EQ(session.getContainer("unknown", &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(Session().getContainerAt(-1), nullptr);
}

TEST(Session, ThreeContainersMoveFirstToLast) {
  Session session;
  Fill(session, 3);
  session.moveContainer(0, 9);
  EXPECT_EQ(Names(session), "120");
}

TEST(Session, AddingTwiceIsRefused) {
  Session session;
  Container* held = Fill(session, 1).front();
  // Clears whatever Fill left in the flag, so that the last check speaks of the two refused calls
  // alone.
  session.clearModifiedFlag();
  qztest::LogCapture capture;
  EXPECT_FALSE(session.addContainer(held, -1));
  EXPECT_FALSE(session.addContainer(nullptr, 0));
  EXPECT_TRUE(capture.has(qz::DEBUG, "", "Trying to add twice the same folder into a session"));
  // One line for two refusals: the null container is turned down without logging.
  EXPECT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(session.getContainers().size(), 1u);
  EXPECT_FALSE(session.hasUnsavedModifications());
}

TEST(Session, RemovedContainersGoToTheCallerOrAreDeleted) {
  Session session;
  std::vector<Container*> held = Fill(session, 3);
  std::vector<std::pair<kv::asset::tContainerId, int>> removed;
  QObject::connect(&session, &Session::containerRemoved,
                   [&removed](const kv::asset::tContainerId& id, int index) {
                     removed.emplace_back(id, index);
                   });
  // A non-null value that is never dereferenced. It shows that a failed removal resets the
  // caller's pointer to null instead of leaving it as it was.
  Container* taken = reinterpret_cast<Container*>(1);
  int index = 9;
  EXPECT_FALSE(session.removeContainer("unknown", &taken, &index));
  EXPECT_EQ(taken, nullptr);
  EXPECT_EQ(index, -1);

  const kv::asset::tContainerId middle = held[1]->getContainerId();
  ASSERT_TRUE(session.removeContainer(middle, &taken, &index));
  // Given an output pointer, the removal hands the container over undeleted, so the caller has to
  // free it.
  const std::unique_ptr<Container> owned(taken);
  EXPECT_EQ(taken, held[1]);
  EXPECT_EQ(index, 1);
  // Taken out, it no longer reaches the session.
  session.clearModifiedFlag();
  taken->setName("changed");
  EXPECT_FALSE(session.hasUnsavedModifications());

  // The id given may be the container's own, which the removal deletes.
  bool deleted = false;
  QObject::connect(held[2], &QObject::destroyed, [&deleted] { deleted = true; });
  // Without an output pointer the session deletes the container before the call returns. The id
  // must therefore stay usable until the removal has finished with it, including for the signal.
  ASSERT_TRUE(session.removeContainer(held[2]->getContainerId(), nullptr, nullptr));
  EXPECT_TRUE(deleted);
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0], std::make_pair(middle, 1));
  // The last container had moved up from place 2 to 1 when the middle one left, and its place at
  // the time of removal is what the signal tells. The failed removal added no entry.
  EXPECT_EQ(removed[1].second, 1);
  EXPECT_EQ(Names(session), "0");
}

TEST(Session, ReadsItsContainersFromTheRecord) {
  const tasktest::RegisteredTestContents types;
  Session source;
  std::vector<Container*> held = Fill(source, 2);
  held[1]->addContent(new tasktest::LeafContent, nullptr, false);
  kv::asset::PrivateContainer record;
  source.toPrivateContainer(record);

  Session session;
  Fill(session, 1); // replaced by the reading, without containerRemoved
  int removedSignals = 0;
  std::vector<int> added;
  QObject::connect(&session, &Session::containerRemoved, [&removedSignals] { ++removedSignals; });
  // Connected after Fill, so the indexes recorded come from the reading alone.
  QObject::connect(&session, &Session::containerAdded,
                   [&added](Container*, int index) { added.push_back(index); });
  ASSERT_TRUE(session.fromPrivateContainer(record));
  EXPECT_EQ(Names(session), "01");
  EXPECT_EQ(added, (std::vector<int>{0, 1}));
  EXPECT_EQ(removedSignals, 0);
  // Reading adds containers and signals them, yet the session counts as unmodified afterwards,
  // since it matches its record.
  EXPECT_FALSE(session.hasUnsavedModifications());
  // The containers read reach the session.
  session.getContainerAt(1)->setName("x");
  EXPECT_TRUE(session.hasUnsavedModifications());

  // A record of the other kind, and a session nested in a session.
  kv::asset::PrivateContainer container;
  // A refused record still empties the list: after false, a caller can't count on the containers
  // held before.
  EXPECT_FALSE(session.fromPrivateContainer(container));
  EXPECT_TRUE(session.getContainers().empty());
  // Copied first, because the record is about to receive a session record, its own former state,
  // in its list of containers.
  const kv::asset::PrivateContainer nested = record;
  Access::containers(record).push_back(nested);
  EXPECT_FALSE(session.fromPrivateContainer(record));
  EXPECT_TRUE(session.getContainers().empty());
  // For the same nested record the factory gives null, not a partly filled session.
  EXPECT_EQ(kv::asset::factory::BuildContainer(record), nullptr);
}

// A whole session through its stored form: record, document map, JSON text,
// the version chain and the factory give back the same documents.
TEST(Session, RoundTripThroughTheStoredForm) {
  const tasktest::RegisteredTestContents types;
  Session session;
  session.setName("review");
  session.setTags({"a", "b"});
  std::vector<Container*> held = Fill(session, 2);
  auto* camera = new tasktest::CameraContent;
  camera->setName("front");
  std::vector<kv::asset::Content*> made;
  // The camera creates its companion content itself; the cast below relies on the first one made
  // being a LeafContent.
  camera->instanciateAggregatedContent(made);
  auto* drawing = static_cast<tasktest::LeafContent*>(made.front());
  drawing->mPictures = QStringList{"img_1.png"};
  drawing->mText = "sketch";
  auto* list = new tasktest::ListContent;
  // The list refers to the camera by id alone, so the link has to survive storage through
  // unchanged content ids.
  list->mMembers = {camera->getContentId()};
  list->mThumbnail = "thumb";
  held[0]->addContent(camera, nullptr, false);
  held[0]->addContent(drawing, nullptr, false);
  held[0]->addContent(list, nullptr, false);
  // The length is given because the data contains a zero byte, where the constructor taking just a
  // C string would stop.
  held[0]->addResource("img_1.png", QByteArray("\x89PNG\0\1\2", 7));
  held[0]->addResource("thumb", "T");
  held[0]->editSecurityDescriptor().setUserAccessRights("u1", 3);
  held[1]->addContent(new tasktest::LeafContent, nullptr, false);
  // A session is a container too, with contents and resources of its own beside those of the
  // containers it holds.
  session.addContent(new tasktest::LeafContent, nullptr, false);
  session.addResource("own", "O");

  kv::asset::PrivateContainer record;
  session.toPrivateContainer(record);
  QVariantMap document;
  record.toVariantMap(document, false);
  // Going through text loses the variant types that JSON can't express, so the reader has to cope
  // with what a stored document really gives.
  QVariantMap read = tasktest::FromJson(tasktest::ToJson(document));
  kv::asset::PrivateContainer again;
  ASSERT_TRUE(tasktest::Read(again, read));
  const std::unique_ptr<ContainerInterface> built(kv::asset::factory::BuildContainer(again));
  ASSERT_TRUE(built);
  // The factory returns the common interface; the cast proves that it chose a session from what
  // the record says.
  auto* rebuilt = qobject_cast<Session*>(built.get());
  ASSERT_TRUE(rebuilt);
  kv::asset::PrivateContainer written;
  // The rebuilt session is written out once more, so that two records can be compared as a whole
  // instead of object by object.
  rebuilt->toPrivateContainer(written);
  EXPECT_TRUE(written.compareWith(record, false));
  ASSERT_EQ(rebuilt->getContainers().size(), 2u);
  EXPECT_EQ(Access::resources(written), Access::resources(record));
  const Container& first = *rebuilt->getContainers()[0];
  kv::asset::tResourceMap resources;
  std::vector<kv::asset::Content*> contents;
  // Asking for the list alone must bring all it depends on: the list, the camera and the camera's
  // drawing make three contents, with the drawing's picture and the list's thumbnail as resources.
  ASSERT_TRUE(first.getContent(list->getContentId(), &resources, &contents));
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_EQ(resources, (kv::asset::tResourceMap{{"img_1.png", QByteArray("\x89PNG\0\1\2", 7)},
                                                {"thumb", "T"}}));
  // Given as 3 before storing and answered as 2, the value for a writer.
  EXPECT_EQ(first.getSecurityDescriptor().getUserAccessRights("u1"), 2);
  EXPECT_EQ(first.getContent<tasktest::CameraContent>(camera->getContentId())->getName(), "front");
}

// A slot may delete the object whose signal it receives (a task closed on a
// change of its own, a session dropped when a container is added): the emitter must not
// touch itself afterwards. Under asan a touch is reported; in other builds
// it usually crashes.
TEST(Session, SlotsMayDeleteTheEmitter) {
  using kv::asset::Content;
  // Raw pointers, since a slot may delete what they point to in the middle of an event. The scene
  // frees nothing itself: the loop at the end of the test deletes a session that is still there.
  struct Scene {
    Session* session = new Session;
    Container* first = new Container;
    Container* second = new Container;
    tasktest::CameraContent* camera = new tasktest::CameraContent;
    Scene() {
      first->addContent(camera, nullptr, false);
      session->addContainer(first, -1);
      session->addContainer(second, -1);
    }
    /// The task closed: taken out of its session and deleted.
    void close(Container* container) {
      // With no output pointer the session deletes the container on the spot, while the signal
      // that led here is still being delivered.
      EXPECT_TRUE(session->removeContainer(container->getContainerId(), nullptr, nullptr));
    }
  };
  // A row first arms the scene, then runs the event that sets off the signal. The slots capture
  // the scene by reference, so it has to outlive both steps.
  struct Case {
    const char* name;
    // Connects the deleting slot; answers what it deletes.
    std::function<QObject*(Scene&)> arm;
    std::function<void(Scene&)> event;
  } cases[] = {
      {"setName, containerModified deletes the container",
       [](Scene& s) {
         QObject::connect(s.first, &ContainerInterface::containerModified, [&s] { s.close(s.first); });
         return static_cast<QObject*>(s.first);
       },
       [](Scene& s) { s.first->setName("n"); }},
      {"emitModifiedSignals, containerModified deletes the container",
       [](Scene& s) {
         QObject::connect(s.first, &ContainerInterface::containerModified, [&s] { s.close(s.first); });
         return static_cast<QObject*>(s.first);
       },
       [](Scene& s) { s.first->emitModifiedSignals(); }},
      {"a content's change, contentModified deletes its container",
       [](Scene& s) {
         // The slot sits on the content but destroys the container around it, so the code that
         // passes the change upwards must check that the container is still there.
         QObject::connect(s.camera, &Content::contentModified, [&s] { s.close(s.first); });
         return static_cast<QObject*>(s.first);
       },
       [](Scene& s) { s.camera->setModified(); }},
      {"a named content's new name, its container's slot deletes the container",
       [](Scene& s) {
         // Here the change has already climbed from the camera to its container when the slot
         // runs, and both calls are still on the stack.
         QObject::connect(s.first, &ContainerInterface::containerModified, [&s] { s.close(s.first); });
         return static_cast<QObject*>(s.first);
       },
       [](Scene& s) { s.camera->setName("front"); }},
      {"a named content's new description, its container's slot deletes the container",
       [](Scene& s) {
         QObject::connect(s.first, &ContainerInterface::containerModified, [&s] { s.close(s.first); });
         return static_cast<QObject*>(s.first);
       },
       [](Scene& s) { s.camera->setDescription("d"); }},
      {"a held container's change, the session's slot deletes the session",
       [](Scene& s) {
         // One level higher: the container's new name reaches the session, which is deleted while
         // the container's setName has yet to return.
         QObject::connect(s.session, &ContainerInterface::containerModified,
                          [&s] { delete s.session; });
         return static_cast<QObject*>(s.session);
       },
       [](Scene& s) { s.first->setName("n"); }},
      {"addContainer, containerAdded deletes the session",
       [](Scene& s) {
         QObject::connect(s.session, &Session::containerAdded, [&s] { delete s.session; });
         return static_cast<QObject*>(s.session);
       },
       [](Scene& s) { EXPECT_TRUE(s.session->addContainer(new Container, -1)); }},
      {"removeContainer, containerModified deletes the session",
       [](Scene& s) {
         QObject::connect(s.session, &ContainerInterface::containerModified,
                          [&s] { delete s.session; });
         return static_cast<QObject*>(s.session);
       },
       [](Scene& s) {
         // The result has to be settled before the signal, because the session no longer exists
         // when the call returns.
         EXPECT_TRUE(s.session->removeContainer(s.second->getContainerId(), nullptr, nullptr));
       }},
      {"moveContainer, containerMoved deletes the session",
       [](Scene& s) {
         QObject::connect(s.session, &Session::containerMoved, [&s] { delete s.session; });
         return static_cast<QObject*>(s.session);
       },
       [](Scene& s) { s.session->moveContainer(0, 1); }},
      {"fromPrivateContainer, containerAdded deletes the session",
       [](Scene& s) {
         QObject::connect(s.session, &Session::containerAdded, [&s] { delete s.session; });
         return static_cast<QObject*>(s.session);
       },
       [](Scene& s) {
         Session source;
         source.addContainer(new Container, -1);
         source.addContainer(new Container, -1);
         kv::asset::PrivateContainer record;
         source.toPrivateContainer(record);
         // With two containers in the record, the session dies at the first containerAdded while
         // another is still to be told. The reading is cut short and answers false, unlike an add,
         // whose work was done.
         EXPECT_FALSE(s.session->fromPrivateContainer(record));
       }},
      {"updateAfterCommitOrExport, a container's revisionChanged deletes the session",
       [](Scene& s) {
         QObject::connect(s.first, &ContainerInterface::revisionChanged, [&s] { delete s.session; });
         return static_cast<QObject*>(s.session);
       },
       [](Scene& s) {
         // Pairs each id with its revision and the revisions of its contents. The second container
         // and the session hold no contents, hence their empty lists.
         const ContainerInterface::tRevisionInformations revisions{
             {s.first->getContainerId(),
              {s.first->getRevisionInfo(), {s.first->getContentRevision(s.camera)}}},
             {s.second->getContainerId(), {s.second->getRevisionInfo(), {}}},
             {s.session->getContainerId(), {s.session->getRevisionInfo(), {}}}};
         // The first container's signal deletes the session in the middle of the update, so the
         // update can't be completed and answers false.
         EXPECT_FALSE(s.session->updateAfterCommitOrExport(revisions));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    // A QPointer turns null when its object is destroyed, whereas scene.session would keep the old
    // address and tell nothing.
    const QPointer<Session> session(scene.session);
    const QPointer<QObject> doomed(c.arm(scene));
    c.event(scene);
    EXPECT_TRUE(doomed.isNull());
    // Rows that close just a container leave the session to be freed here. In the others data() is
    // null, and deleting null does nothing.
    delete session.data();
  }
}

// A held container deleted by someone else (a task closed through the
// container alone, a deleteLater of the GUI) leaves the list; a container
// built afterwards, at the same address or not, is told apart by its id.
TEST(Session, ContainersDeletedElsewhereLeaveTheList) {
  Session session;
  std::vector<Container*> held = Fill(session, 3);
  Container* taken = nullptr;
  ASSERT_TRUE(session.removeContainer(held[2]->getContainerId(), &taken, nullptr));
  delete taken; // the caller's now: the session is not told
  session.clearModifiedFlag();
  int removedSignals = 0;
  QObject::connect(&session, &Session::containerRemoved, [&removedSignals] { ++removedSignals; });

  // Deleting a held container directly shortens the list but neither signals a removal nor marks
  // the session as modified.
  delete held[1];
  EXPECT_EQ(Names(session), "0");
  EXPECT_FALSE(session.hasUnsavedModifications());
  EXPECT_EQ(removedSignals, 0);

  auto* next = new Container;
  next->setName("n");
  EXPECT_TRUE(session.addContainer(next, -1));
  EXPECT_EQ(Names(session), "0n");
  // Place 1, right behind the one container left: the two that went leave no gap in the order.
  EXPECT_EQ(session.getContainerOrder(next->getContainerId()), 1u);
  kv::asset::PrivateContainer record;
  session.toPrivateContainer(record);
  // Storing must work from the list as it now stands, so the containers deleted earlier can't
  // reappear in the rebuilt session.
  const std::unique_ptr<ContainerInterface> read(kv::asset::factory::BuildContainer(record));
  ASSERT_NE(qobject_cast<Session*>(read.get()), nullptr);
  EXPECT_EQ(Names(*qobject_cast<Session*>(read.get())), "0n");
}
