// Undo commands: plain and completion-taking actions, and the listeners they finish with.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/undo_command.h"

namespace {

TEST(UndoCommand, PlainActionRunsThenListenersInOrder) {
  std::vector<std::string> seen;
  UndoCommand command([&] { seen.push_back("undo"); });
  command.OnFinished.Add([&] { seen.push_back("first"); });
  // Listeners run after the action and in the order they were added, so the order of these two
  // lines decides the expected log.
  command.OnFinished.Add([&] { seen.push_back("second"); });
  command.Execute();
  EXPECT_EQ(seen, (std::vector<std::string>{"undo", "first", "second"}));
}

TEST(UndoCommand, CompletionCallsTheListenersPresentAtExecute) {
  std::vector<std::string> seen;
  std::function<void()> completion;
  // The action keeps its completion instead of calling it, like an undo that takes several frames.
  // The explicit wrapper selects the constructor for actions that take a callback.
  UndoCommand command(UndoCommand::ActionWithCallback([&](std::function<void()> done) { completion = std::move(done); }));
  auto early = command.OnFinished.Add([&] { seen.push_back("early"); });
  command.Execute();
  EXPECT_TRUE(seen.empty()) << "nothing finishes before the action calls back";
  // The listeners are fixed when Execute is called. One added afterwards is not called, and one
  // removed afterwards still is.
  command.OnFinished.Add([&] { seen.push_back("late"); });
  command.OnFinished.Remove(early);
  ASSERT_TRUE(completion);
  completion();
  EXPECT_EQ(seen, (std::vector<std::string>{"early"}));
}

TEST(UndoCommand, EmptyCompletionAndNoActionAreHarmless) {
  std::function<void()> completion;
  UndoCommand withCallback(UndoCommand::ActionWithCallback([&](std::function<void()> done) { completion = done; }));
  withCallback.Execute();
  // An action may therefore call its completion without testing it first.
  ASSERT_TRUE(completion) << "a callable even without listeners";
  EXPECT_NO_THROW(completion());

  int finished = 0;
  UndoCommand nothing;
  nothing.OnFinished.Add([&] { ++finished; });
  nothing.Execute();
  // An empty function counts as no action: Execute does nothing and the listeners are not called
  // either.
  UndoCommand emptyAction{UndoCommand::Action{}};
  emptyAction.OnFinished.Add([&] { ++finished; });
  emptyAction.Execute();
  EXPECT_EQ(finished, 0);
}

// Undoing a mode change clears the back stack, which may hold the very command being run.
TEST(UndoCommand, ACommandFreedByItsOwnActionStillFinishes) {
  std::vector<std::shared_ptr<UndoCommand>> stack;
  std::vector<std::string> seen;
  auto plainAction = [&stack, &seen, tag = std::string("plain")] {
    stack.clear();
    seen.push_back(tag);  // the capture outlives the command
  };
  // The stack is the only owner, so the action destroys the command while its Execute is still
  // running. Execute must hold the action and the listeners outside the command, or reading tag
  // after the clear would touch freed memory.
  stack.push_back(std::make_shared<UndoCommand>(UndoCommand::Action(plainAction)));
  stack.back()->OnFinished.Add([&] { seen.push_back("finished"); });
  stack.back()->Execute();
  EXPECT_TRUE(stack.empty());
  EXPECT_EQ(seen, (std::vector<std::string>{"plain", "finished"}));

  seen.clear();
  std::function<void()> completion;
  auto callbackAction = [&stack, &seen, &completion, tag = std::string("animated")](std::function<void()> done) {
    stack.clear();
    seen.push_back(tag);
    completion = std::move(done);
  };
  stack.push_back(std::make_shared<UndoCommand>(UndoCommand::ActionWithCallback(callbackAction)));
  stack.back()->OnFinished.Add([&] { seen.push_back("finished"); });
  stack.back()->Execute();
  ASSERT_TRUE(completion);
  // By now the command is long gone and Execute has returned, so the completion has to carry the
  // listeners itself.
  completion();
  EXPECT_EQ(seen, (std::vector<std::string>{"animated", "finished"}));
}

}  // namespace
