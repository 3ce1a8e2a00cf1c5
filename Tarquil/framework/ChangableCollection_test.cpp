/*
 * Exercises the undoable collection through its visible effects: contents, notices to listeners,
 * and the moment at which an element is deleted. Changes go to a ChangeAgent as pending records;
 * UndoAllChanges reverses them, and CommitChanges deletes elements that ended up outside the
 * collection. Element writes its death into a list shared with the test, and HintLog notes how
 * long that list was at each notice. Elements that are to be deleted are made with new, while
 * those on the stack must survive the collection and the agent. The last tests cover the archive
 * layout, OwningOrdCollect and Key.
 */
#include "Tarquil/framework/ChangableCollection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Key.h"
#include "Tarquil/framework/OwningOrdCollect.h"
#include "Tarquil/framework/RegisteredChange.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "platform/classlib/VArchiver.h"
#include "platform/classlib/VString.h"

namespace {

// An element that counts its destruction.
struct Element : VObject {
  Element(const char* name, std::vector<std::string>* deaths) : name(name), deaths(deaths) {}
  // The list must outlive the elements, so the tests declare it first. Names arrive in order of
  // destruction, so comparing the list checks the order as well as the number of deaths.
  ~Element() override { deaths->push_back(name); }
  std::string name;
  std::vector<std::string>* deaths;
};

// Gives borrowed pointers in index order, so a comparison checks identity and position rather than
// equal values.
std::vector<VObject*> Contents(const VOrdCollect& c) {
  std::vector<VObject*> out;
  for (int i = 0; i < c.count(); ++i) out.push_back(c.idAt(i));
  return out;
}

struct HintLog {
  int OnChange(VObject*, RegisteredChange* hint) {
    // The cast is unchecked, so this handler may only listen to objects whose hints are
    // CollectionRegChng.
    auto* c = static_cast<CollectionRegChng*>(hint);
    kinds.push_back(c->GetKind());
    // Taken during the notice, this tells whether an element was deleted before or after its
    // listeners heard of it. Without a list it is 0.
    deathsAtNotice.push_back(deaths ? deaths->size() : 0);
    return 1;
  }
  std::vector<int> kinds;
  std::vector<size_t> deathsAtNotice;
  std::vector<std::string>* deaths = nullptr;
};

// One undo should give two calls: first with the collection, then with null in its place, each
// with the element concerned.
struct UndoClient {
  int Around(ChangableCollection* c, VObject* e) {
    calls.push_back({c, e});
    return 1;
  }
  std::vector<std::pair<ChangableCollection*, VObject*>> calls;
};

}  // namespace

TEST(ChangableCollection, UndoneRemovalReturnsToItsIndexAndSecondUndoRedoes) {
  std::vector<std::string> deaths;
  Element a("a", &deaths), b("b", &deaths), c("c", &deaths);
  ChangeAgent agent;
  ChangableCollection points(&agent);  // the agent given here is used
  points.add(&a);
  points.add(&b);
  points.insertAt(1, &c);
  EXPECT_EQ(Contents(points), (std::vector<VObject*>{&a, &c, &b}));
  agent.CommitChanges();

  // Removing a leaves {c, b}, so c is taken from index 0 too. Undoing newest first puts c back at
  // 0 and then a at 0, which gives {a, c, b}; the opposite order would give {c, a, b}.
  points.removeSame(&a);
  points.removeSame(&c);
  EXPECT_EQ(Contents(points), (std::vector<VObject*>{&b}));
  agent.UndoAllChanges();
  EXPECT_EQ(Contents(points), (std::vector<VObject*>{&a, &c, &b}));
  // The first undo left records of its own insertions, so this one takes both elements out again.
  agent.UndoAllChanges();
  EXPECT_EQ(Contents(points), (std::vector<VObject*>{&b}));
  agent.UndoAllChanges();
  EXPECT_EQ(Contents(points), (std::vector<VObject*>{&a, &c, &b}));
  // The agent is declared before the collection and outlives it, so the records are settled here
  // rather than in the agent's destructor, when the collection is gone.
  agent.CommitChanges();  // pending insertions: nothing deleted
  EXPECT_TRUE(deaths.empty());
}

TEST(ChangableCollection, CommitDeletesRemovalsNotInsertions) {
  std::vector<std::string> deaths;
  auto* a = new Element("a", &deaths);
  auto* b = new Element("b", &deaths);
  ChangeAgent agent;
  ChangableCollection photos;
  photos.SetChangeAgent(&agent);
  photos.add(a);
  photos.add(b);
  agent.CommitChanges();
  EXPECT_TRUE(deaths.empty());
  EXPECT_EQ(photos.removeSame(a), a);
  EXPECT_TRUE(deaths.empty());  // kept alive inside the record
  agent.CommitChanges();
  EXPECT_EQ(deaths, std::vector<std::string>{"a"});
  // b is still a member and no commit will free it, so the test takes it out and deletes it.
  photos.RemoveQuietly(b);
  delete b;
}

TEST(ChangableCollection, AnElementRemovedTwiceBeforeACommitIsDeletedOnce) {
  std::vector<std::string> deaths;
  auto* a = new Element("a", &deaths);
  auto* b = new Element("b", &deaths);
  ChangeAgent agent;
  ChangableCollection marks(&agent);
  marks.add(a);
  marks.add(b);
  agent.CommitChanges();
  // What counts at the commit is where an element ended, not how often it was removed: a went out
  // twice and is deleted once, b went out once, came back and is kept.
  marks.removeSame(a);
  marks.add(a);  // put back, then removed again
  marks.removeSame(a);
  marks.removeSame(b);
  marks.add(b);  // put back and kept
  agent.CommitChanges();
  EXPECT_EQ(deaths, std::vector<std::string>{"a"});
  EXPECT_EQ(Contents(marks), std::vector<VObject*>{b});

  // Undone removals are settled too: a later single removal is deleted at its commit.
  marks.removeSame(b);
  agent.UndoAllChanges();
  EXPECT_EQ(Contents(marks), std::vector<VObject*>{b});
  // b is a member at this commit and must live. The undone removal must not linger, or the next
  // real removal would not give exactly one more death.
  agent.CommitChanges();
  marks.removeSame(b);
  agent.CommitChanges();
  EXPECT_EQ(deaths, (std::vector<std::string>{"a", "b"}));
}

TEST(ChangableCollection, WithoutAgentRemovalDeletesAfterTellingListeners) {
  std::vector<std::string> deaths;
  HintLog log;
  log.deaths = &deaths;
  ChangableCollection marks;
  RegisteredObject listener(&HintLog::OnChange, &log);
  marks.AttachListener(listener);
  auto* a = new Element("a", &deaths);
  marks.add(a);
  // With no agent there is no record to keep the element, so a is already deleted when the call
  // returns. The result may only be compared with null.
  EXPECT_NE(marks.removeSame(a), nullptr);
  EXPECT_EQ(deaths, std::vector<std::string>{"a"});
  EXPECT_EQ(log.kinds, (std::vector<int>{0, 1}));
  // No deaths at the insertion (kind 0) and none at the removal (kind 1): the listener could still
  // read the element.
  EXPECT_EQ(log.deathsAtNotice, (std::vector<size_t>{0, 0}));
  Element stranger("s", &deaths);
  // An element that is not a member gives null, sends no notice and is left alone, as it must be
  // on the stack.
  EXPECT_EQ(marks.removeSame(&stranger), nullptr);
  EXPECT_EQ(log.kinds.size(), 2u);
}

TEST(ChangableCollection, ARemovalWithARetireHandsTheElementOverOnlyWithoutAnAgent) {
  std::vector<std::string> deaths;
  HintLog log;
  log.deaths = &deaths;
  std::vector<VObject*> retired;
  auto retire = [&retired](VObject* e) { retired.push_back(e); };
  auto* a = new Element("a", &deaths);
  auto* b = new Element("b", &deaths);

  // Without an agent: out unannounced, to the retire, alive.
  ChangableCollection plain;
  RegisteredObject plainListener(&HintLog::OnChange, &log);
  plain.AttachListener(plainListener);
  plain.add(a);
  EXPECT_TRUE(plain.Remove(a, retire));
  EXPECT_EQ(retired, std::vector<VObject*>{a});
  EXPECT_EQ(log.kinds, std::vector<int>{0});
  EXPECT_TRUE(deaths.empty());
  // The second attempt finds nothing, so retire is not called again and the element is not handed
  // over twice.
  EXPECT_FALSE(plain.Remove(a, retire));
  EXPECT_EQ(retired.size(), 1u);
  delete a;

  // With one: recorded and announced; the undo list deletes it on commit.
  ChangeAgent agent;
  ChangableCollection recorded(&agent);
  RegisteredObject recordedListener(&HintLog::OnChange, &log);
  recorded.AttachListener(recordedListener);
  recorded.add(b);
  EXPECT_TRUE(recorded.Remove(b, retire));
  EXPECT_EQ(retired.size(), 1u);
  // The log is shared by both collections: the first 0 is the insertion into plain, whose removal
  // was silent, then come the insertion and removal of b.
  EXPECT_EQ(log.kinds, (std::vector<int>{0, 0, 1}));
  agent.CommitChanges();
  EXPECT_EQ(deaths, (std::vector<std::string>{"a", "b"}));
}

TEST(ChangableCollection, UndoClientIsCalledBeforeAndAfterEachUndo) {
  std::vector<std::string> deaths;
  auto* a = new Element("a", &deaths);
  ChangeAgent agent;
  ChangableCollection photos(&agent);
  UndoClient client;
  photos.SetUndoClient(&client, &UndoClient::Around);
  photos.add(a);
  agent.UndoAllChanges();
  ASSERT_EQ(client.calls.size(), 2u);
  EXPECT_EQ(client.calls[0], std::make_pair(&photos, static_cast<VObject*>(a)));
  // The null collection tells the client that the undo is over.
  EXPECT_EQ(client.calls[1], std::make_pair(static_cast<ChangableCollection*>(nullptr),
                                            static_cast<VObject*>(a)));
  // The undone insertion takes a out but keeps it alive, since another undo would have to put it
  // back.
  EXPECT_TRUE(deaths.empty());
  agent.CommitChanges();  // the redo record is a removal: committing it makes it final
  EXPECT_EQ(deaths, std::vector<std::string>{"a"});
}

TEST(ChangableCollection, ReplaceContentsNeitherRecordsNorNotifies) {
  std::vector<std::string> deaths;
  Element a("a", &deaths), b("b", &deaths);
  ChangeAgent agent;
  ChangableCollection c(&agent);
  HintLog log;
  RegisteredObject listener(c.GetRegistration(), &HintLog::OnChange, &log);
  VOrdCollect other;
  other.add(&b);
  other.add(&a);
  c.ReplaceContents(other);
  // The order is that of the source, b before a. The two checks below cover the separate channels,
  // undo records and notices.
  EXPECT_EQ(Contents(c), (std::vector<VObject*>{&b, &a}));
  EXPECT_EQ(agent.IsEmpty(), 1);
  EXPECT_TRUE(log.kinds.empty());
}

TEST(ChangableCollection, ArchiveBodyStartsWithItsVersion) {
  VString s("x");
  ChangableCollection c;
  c.add(&s);
  VArchiver out(1);
  ASSERT_TRUE(out.putObject(&c, 0));
  std::string bytes(out.buffer().begin(), out.buffer().end());
  // The head is 24 bytes long: 2, then 19 for the class name, 2 for the line end and 1. The body,
  // and so the version, starts at offset 24.
  const std::string head = "Bc" + std::string("ChangableCollection\r\n") + "o";
  ASSERT_EQ(bytes.compare(0, head.size(), head), 0);
  double version = 0;
  std::memcpy(&version, bytes.data() + head.size(), sizeof version);
  EXPECT_EQ(version, 1.0);

  VArchiver in(out.buffer().data(), out.buffer().size());
  std::unique_ptr<VObject> back(in.getObject(nullptr));
  auto* read = dynamic_cast<ChangableCollection*>(back.get());
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->count(), 1);
  // The collection does not delete its elements when destroyed, so the test owns the string read.
  // It is taken out below before it is freed, so that no dangling pointer stays behind.
  std::unique_ptr<VObject> element(read->idAt(0));
  EXPECT_EQ(static_cast<VString*>(element.get())->str(), "x");
  read->RemoveQuietly(element.get());
}

TEST(ChangableCollection, ArchiveBodyOfOtherVersionIsRefused) {
  ChangableCollection c;
  VArchiver out(1);
  ASSERT_TRUE(out.putObject(&c, 0));
  std::vector<std::uint8_t> bytes = out.buffer();
  const size_t at = std::string("BcChangableCollection\r\no").size();
  double v11 = 1.1;
  // Overwrites just the eight version bytes, so the head still leads the reader to this class and
  // the version is the only reason to refuse.
  std::memcpy(bytes.data() + at, &v11, sizeof v11);
  VArchiver in(bytes.data(), bytes.size());
  try {
    std::unique_ptr<VObject> back(in.getObject(nullptr));
    FAIL() << "version 1.1 was accepted";
  } catch (const VersionException& e) {
    EXPECT_FLOAT_EQ(e.GetFoundVersion(), 1.1f);
    EXPECT_STREQ(e.GetClassName(), "ChangableCollection");
    EXPECT_FLOAT_EQ(e.GetCurrentVersion(), 1.0f);
  }
}

TEST(OwningOrdCollect, DeletesItsElementsAndKeepsOwningAfterARead) {
  std::vector<std::string> deaths;
  {
    OwningOrdCollect parts;
    for (const char* n : {"a", "b", "c"}) parts.add(new Element(n, &deaths));
  }
  EXPECT_EQ(deaths, (std::vector<std::string>{"a", "b", "c"}));

  deaths.clear();
  VOrdCollect stored;
  VString s1("one"), s2("two");
  stored.add(&s1);
  stored.add(&s2);
  VArchiver out(1);
  ASSERT_TRUE(out.putObject(&stored, 0));
  {
    OwningOrdCollect parts;
    parts.add(new Element("old", &deaths));
    VArchiver in(out.buffer().data(), out.buffer().size());
    // Reading into an existing object first deletes what it held, hence the one death, and then
    // fills it with newly made strings.
    ASSERT_EQ(in.getObject(&parts), &parts);
    EXPECT_EQ(deaths, std::vector<std::string>{"old"});
    ASSERT_EQ(parts.count(), 2);
    EXPECT_EQ(static_cast<VString*>(parts.idAt(1))->str(), "two");
    // The class name is that of the base, the same as that of the plain collection which wrote the
    // archive.
    EXPECT_STREQ(parts.className(), "VOrdCollect");
  }  // the strings read are freed here (the leak checker watches)
}

TEST(Key, EqualityAndHash) {
  Key a(5), b(5), c(6), negative(-1);
  VString other("5");
  EXPECT_TRUE(a.isEqual(&b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a.isEqual(&c));
  EXPECT_FALSE(a.isEqual(&other));
  EXPECT_FALSE(a.isEqual(nullptr));
  // As 32 bits -1 is 0xffffffff; the expected hash is that value with the top bit cleared.
  EXPECT_EQ(negative.hash(), 0x7fffffffu);
  // Value() gives a reference, so assigning through it changes what the key equals.
  a.Value() = 6;
  EXPECT_TRUE(a.isEqual(&c));
}
