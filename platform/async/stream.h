/*
 * Events travel from StreamController::add, addError and close into StreamState::push, which
 * enqueues them directly on the owner thread or posts them to the owner's context object from any
 * other thread. enqueue appends to the pending deque, and scheduleDrain queues a single microtask
 * whose drain hands each event to every listener, looked up by id. listen registers a Listener and
 * returns a StreamSubscription that holds a shared pointer to the state; cancelling or destroying
 * it removes the listener. Only closed_ and listenerCount_ are read or written off the owner
 * thread, which is why they are atomic; every other member belongs to the owner thread.
 */
#pragma once

#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/async/event_loop.h"

namespace quovex::platform {

namespace detail {

// Lets StreamSubscription cancel and query a listener without knowing the event type T.
class StreamStateBase {
  public:
    virtual ~StreamStateBase() = default;
    virtual void cancel(quint64 listenerId) = 0;
    virtual bool isListening(quint64 listenerId) const = 0;
};

}  // namespace detail

// A listener's handle. Destroying it cancels the subscription.
class StreamSubscription {
  public:
    StreamSubscription() = default;
    StreamSubscription(std::shared_ptr<detail::StreamStateBase> state, quint64 id)
        : state_(std::move(state)), id_(id) {}
    // The source is left without a state, so its destructor cancels nothing; the id travels with
    // the state.
    StreamSubscription(StreamSubscription&& other) noexcept
        : state_(std::move(other.state_)), id_(other.id_) {}
    StreamSubscription& operator=(StreamSubscription&& other) noexcept {
        if (this != &other) {
            // The subscription this handle already held is cancelled first, because once state_ is
            // overwritten it could never be cancelled again.
            cancel();
            state_ = std::move(other.state_);
            id_ = other.id_;
        }
        return *this;
    }
    StreamSubscription(const StreamSubscription&) = delete;
    StreamSubscription& operator=(const StreamSubscription&) = delete;
    ~StreamSubscription() { cancel(); }

    // Stops delivery at once: events still queued are dropped.
    void cancel() {
        // Moving state_ out first makes every later cancel, including the one from the destructor,
        // a no-op.
        if (auto state = std::move(state_)) {
            state->cancel(id_);
        }
    }
    // False once cancelled or after the stream's end or a cancelling error.
    bool isActive() const { return state_ && state_->isListening(id_); }

  private:
    std::shared_ptr<detail::StreamStateBase> state_;
    quint64 id_ = 0;
};

template <class T>
class StreamController;

template <class T>
class Stream;

namespace detail {

template <class T>
class StreamState : public StreamStateBase, public std::enable_shared_from_this<StreamState<T>> {
  public:
    struct Event {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };
    struct Listener {
        quint64 id;
        std::function<void(const T&)> onData;
        std::function<void(std::exception_ptr)> onError;
        std::function<void()> onDone;
        bool cancelOnError;
    };

    // The thread that creates the state, through its controller, is the one that runs every
    // listener callback.
    explicit StreamState(bool broadcast)
        : broadcast_(broadcast),
          owner_(QThread::currentThread()),
          context_(currentThreadContext()) {}

    // Producer side: any thread.
    void push(Event event) {
        // Everything pushed after a close, from any thread, is dropped. closed_ is set at push
        // time, so isClosed is true before the done event itself has been delivered.
        if (closed_.load()) {
            return;
        }
        if (event.done) {
            closed_.store(true);
        }
        if (QThread::currentThread() == owner_) {
            enqueue(std::move(event));
            return;
        }
        // The event goes into a shared_ptr so the posted lambda can be copied. The weak pointer
        // lets an event posted after the state is gone be discarded.
        std::weak_ptr<StreamState> weak = this->shared_from_this();
        auto shared = std::make_shared<Event>(std::move(event));
        postTo(context_, [weak, shared] {
            if (auto self = weak.lock()) {
                self->enqueue(std::move(*shared));
            }
        });
    }

    bool hasListener() const { return listenerCount_.load() > 0; }
    bool isClosed() const { return closed_.load(); }

    // Consumer side: owner thread only.
    StreamSubscription listen(Listener listener) {
        // everListened_ never resets, so a single-subscription stream refuses a second listen even
        // after its first listener cancelled.
        if (!broadcast_ && everListened_) {
            throw std::logic_error("Stream has already been listened to");
        }
        everListened_ = true;
        // Ids start at 1, so no listener has the default id 0 of an empty subscription.
        listener.id = ++lastId_;
        const quint64 id = listener.id;
        listeners_.push_back(std::move(listener));
        listenerCount_.store(static_cast<int>(listeners_.size()));
        // onListen runs synchronously inside listen, only when the listener count goes from zero
        // to one.
        if (listeners_.size() == 1 && onListen) {
            onListen();
        }
        // Events buffered before anyone listened are delivered from a microtask, after listen has
        // returned the subscription.
        scheduleDrain();
        return StreamSubscription(this->shared_from_this(), id);
    }

    void cancel(quint64 id) override {
        const auto before = listeners_.size();
        std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
        listenerCount_.store(static_cast<int>(listeners_.size()));
        // An unknown or repeated id erases nothing, so onCancel runs only once per emptying. A
        // single-subscription stream also discards what it buffered; for example, two events still
        // queued when its listener cancels are never delivered.
        if (before != listeners_.size() && listeners_.empty()) {
            if (!broadcast_) {
                pending_.clear();
            }
            if (onCancel) {
                onCancel();
            }
        }
    }

    // This is a linear scan by id, so it becomes false as soon as cancel or a done event erases
    // the entry.
    bool isListening(quint64 id) const override {
        for (const Listener& l : listeners_) {
            if (l.id == id) {
                return true;
            }
        }
        return false;
    }

    std::function<void()> onListen;
    std::function<void()> onCancel;

  private:
    void enqueue(Event event) {
        // While no listener is present, a broadcast stream discards the event outright rather than
        // buffering it.
        if (broadcast_ && listeners_.empty()) {
            return;
        }
        pending_.push_back(std::move(event));
        scheduleDrain();
    }

    void scheduleDrain() {
        // drainScheduled_ keeps at most one drain microtask queued. Nothing is scheduled while the
        // queue or the listener list is empty; listen and enqueue call this again later.
        if (drainScheduled_ || pending_.empty() || listeners_.empty()) {
            return;
        }
        drainScheduled_ = true;
        std::weak_ptr<StreamState> weak = this->shared_from_this();
        scheduleMicrotask([weak] {
            if (auto self = weak.lock()) {
                // The flag is reset before draining, so a listen or enqueue made from a callback
                // can queue another pass if this one stops early.
                self->drainScheduled_ = false;
                self->drain();
            }
        });
    }

    void drain() {
        // The loop stops when the last listener leaves. Anything a broadcast stream still holds
        // then waits for the next listener.
        while (!pending_.empty() && !listeners_.empty()) {
            Event event = std::move(pending_.front());
            pending_.pop_front();
            // Callbacks may cancel any listener: walk a copy of the ids.
            std::vector<quint64> ids;
            for (const Listener& l : listeners_) {
                ids.push_back(l.id);
            }
            // Each id is looked up again, so a listener cancelled by an earlier callback for this
            // same event is skipped. A listener added during the callbacks only sees later events.
            for (quint64 id : ids) {
                deliver(id, event);
            }
        }
    }

    void deliver(quint64 id, const Event& event) {
        auto it = std::find_if(listeners_.begin(), listeners_.end(),
                               [id](const Listener& l) { return l.id == id; });
        if (it == listeners_.end()) {
            return;
        }
        if (event.value) {
            // The callback is copied before the call because it may cancel its own listener, which
            // would destroy the stored std::function while it runs.
            auto onData = it->onData;
            if (onData) {
                onData(*event.value);
            }
        } else if (event.error) {
            auto onError = it->onError;
            // The listener is removed before onError runs, so inside onError its subscription
            // already reports inactive.
            if (it->cancelOnError) {
                cancel(id);
            }
            if (onError) {
                onError(event.error);
            }
        } else if (event.done) {
            auto onDone = it->onDone;
            // A normal end erases the listener directly rather than through cancel, so onCancel
            // does not fire, even when this was the last listener.
            listeners_.erase(it);
            listenerCount_.store(static_cast<int>(listeners_.size()));
            if (onDone) {
                onDone();
            }
        }
    }

    const bool broadcast_;
    QThread* const owner_;
    QObject* const context_;
    std::atomic<bool> closed_{false};
    // This mirrors listeners_.size() after every change, so hasListener can be read from producer
    // threads.
    std::atomic<int> listenerCount_{0};
    bool everListened_ = false;
    bool drainScheduled_ = false;
    quint64 lastId_ = 0;
    std::vector<Listener> listeners_;
    std::deque<Event> pending_;
};

}  // namespace detail

// A sequence of events delivered on the thread that created its controller,
// always asynchronously (never inside the call that adds an event). A
// single-subscription stream buffers events until its one listener arrives; a
// broadcast stream drops events that arrive while nobody listens.
template <class T>
class Stream {
  public:
    Stream() = default;

    [[nodiscard]] StreamSubscription listen(std::function<void(const T&)> onData,
                                            std::function<void(std::exception_ptr)> onError = {},
                                            std::function<void()> onDone = {},
                                            bool cancelOnError = false) const {
        if (!state_) {
            throw std::logic_error("Stream: listened to without a controller");
        }
        // The 0 is a placeholder that StreamState::listen replaces with a fresh id.
        return state_->listen(
            {0, std::move(onData), std::move(onError), std::move(onDone), cancelOnError});
    }

    // A stream that delivers `values` and ends.
    static Stream fromValues(std::vector<T> values);
    // A stream that delivers one error and ends.
    static Stream failed(std::exception_ptr error);

  private:
    friend class StreamController<T>;
    explicit Stream(std::shared_ptr<detail::StreamState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::StreamState<T>> state_;
};

// The producing side of a Stream. add/addError/close may be called from any
// thread; events keep their order per producing thread.
template <class T>
class StreamController {
  public:
    // Constructing the controller fixes the owner thread, because the state captures the current
    // thread and its context here.
    explicit StreamController(bool broadcast = false)
        : state_(std::make_shared<detail::StreamState<T>>(broadcast)) {}

    Stream<T> stream() const { return Stream<T>(state_); }

    void add(T value) { state_->push({std::move(value), nullptr, false}); }
    void addError(std::exception_ptr error) {
        state_->push({std::nullopt, std::move(error), false});
    }
    void close() { state_->push({std::nullopt, nullptr, true}); }

    bool hasListener() const { return state_->hasListener(); }
    bool isClosed() const { return state_->isClosed(); }

    // Owner thread only; set before the stream is listened to.
    void setOnListen(std::function<void()> callback) { state_->onListen = std::move(callback); }
    void setOnCancel(std::function<void()> callback) { state_->onCancel = std::move(callback); }

  private:
    std::shared_ptr<detail::StreamState<T>> state_;
};

// The values and the close are pushed on the calling thread before anyone listens, so the
// single-subscription state buffers them all. The one listener gets each value, then onDone.
template <class T>
Stream<T> Stream<T>::fromValues(std::vector<T> values) {
    StreamController<T> controller;
    for (T& value : values) {
        controller.add(std::move(value));
    }
    controller.close();
    return controller.stream();
}

template <class T>
Stream<T> Stream<T>::failed(std::exception_ptr error) {
    // With cancelOnError set, the listener is removed at the error and never sees onDone.
    StreamController<T> controller;
    controller.addError(std::move(error));
    controller.close();
    return controller.stream();
}

}  // namespace quovex::platform
