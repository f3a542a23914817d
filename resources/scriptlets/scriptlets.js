// Velmora's scriptlet library.
//
// One function expression: the browser appends the list of calls,
// `([["set-constant", ["ads", "true"]], ...]);`, and runs the result as a
// user script at document start, before any script of the page. Names are
// the library's own (the browser resolves aliases and dialect prefixes
// first); a call of an unknown name, or one that fails, is skipped.
//
// Argument conventions shared by the scriptlets:
// - a pattern is a literal text, or a regular expression written /like this/
//   (flags allowed); the empty pattern matches everything; a leading "!"
//   inverts it where a scriptlet says so;
// - a property chain is a dotted path from `window` ("ads.config.enabled");
//   parts that do not exist yet are watched and handled when they appear.
(function (calls) {
    'use strict';

    // Natives captured before any page script can replace them.
    const native = {
        defineProperty: Object.defineProperty,
        getOwnPropertyDescriptor: Object.getOwnPropertyDescriptor,
        functionToString: Function.prototype.toString,
        jsonParse: JSON.parse,
        reflectApply: Reflect.apply,
        MutationObserver: window.MutationObserver,
        addEventListener: EventTarget.prototype.addEventListener,
        setTimeout: window.setTimeout,
        fetch: window.fetch,
        responseText: typeof Response === 'function' ? Response.prototype.text : undefined,
    };

    const scriptlets = new Map();
    function define(name, body) {
        scriptlets.set(name, body);
    }

    function escapeRegExp(text) {
        return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    }

    function regExpFrom(text) {
        const literal = /^\/(.+)\/([imsu]*)$/.exec(text);
        if (literal) {
            try {
                return new RegExp(literal[1], literal[2]);
            } catch (error) {
                return /(?!)/;
            }
        }
        return new RegExp(escapeRegExp(text));
    }

    // { test(text) } for a pattern; `invertible` honours a leading "!".
    function matcher(pattern, invertible) {
        let text = pattern === undefined || pattern === null ? '' : String(pattern);
        let inverted = false;
        if (invertible && text.startsWith('!')) {
            inverted = true;
            text = text.slice(1);
        }
        const expression = text === '' ? null : regExpFrom(text);
        return {
            matchesAll: expression === null && !inverted,
            test(value) {
                const hit = expression === null ? true : expression.test(String(value));
                return hit !== inverted;
            },
        };
    }

    function textOf(value) {
        if (typeof value === 'function') {
            try {
                return native.reflectApply(native.functionToString, value, []);
            } catch (error) {
                return '';
            }
        }
        return String(value);
    }

    // The abort scriptlets throw to stop a script. The uncaught error this
    // causes must not reach the page's own error handlers: WebKit reports an
    // error thrown from this library's code to the page as "Script error.",
    // so the error's text cannot tell it apart. Each throw is counted
    // instead; a capturing listener added before any of the page's swallows
    // as many errors as were thrown and not caught, and the count is cleared
    // by the next task (a throw the page caught leaves nothing to swallow
    // then). WebKit runs microtasks before it reports the error, so a
    // microtask would clear the count too early.
    const aborts = { pending: 0, listening: false };
    const abortText = 'velmora-abort-' + Math.random().toString(36).slice(2);
    function silenceAborts() {
        if (aborts.listening)
            return;
        aborts.listening = true;
        native.reflectApply(native.addEventListener, window, ['error', (event) => {
            if (aborts.pending === 0)
                return;
            const message = String(event.message);
            if (message.includes(abortText) || message === 'Script error.' || message === 'Script error') {
                aborts.pending -= 1;
                event.preventDefault();
                event.stopImmediatePropagation();
            }
        }, true]);
    }
    function abortError() {
        aborts.pending += 1;
        native.reflectApply(native.setTimeout, window, [() => {
            aborts.pending = 0;
        }, 0]);
        return new ReferenceError(abortText);
    }

    // Calls `install(owner, property)` for the last part of `chain`, now or
    // as soon as every object on the way to it exists.
    function onChain(owner, chain, install) {
        const dot = chain.indexOf('.');
        if (dot < 0) {
            install(owner, chain);
            return;
        }
        const head = chain.slice(0, dot);
        const rest = chain.slice(dot + 1);
        let current;
        try {
            current = owner[head];
        } catch (error) {
            return;
        }
        if (current instanceof Object || (typeof current === 'object' && current !== null)) {
            onChain(current, rest, install);
            return;
        }
        if (current !== undefined)
            return;
        const descriptor = native.getOwnPropertyDescriptor(owner, head);
        if (descriptor && !descriptor.configurable)
            return;
        let value;
        native.defineProperty(owner, head, {
            configurable: true,
            enumerable: true,
            get() {
                return value;
            },
            set(next) {
                value = next;
                if (next instanceof Object)
                    onChain(next, rest, install);
            },
        });
    }

    // The current value of a property through its descriptor, and a way to
    // keep reading and writing it once it is replaced by an accessor.
    function propertyStore(owner, property) {
        const descriptor = native.getOwnPropertyDescriptor(owner, property);
        let value = descriptor && 'value' in descriptor ? descriptor.value : undefined;
        return {
            get() {
                return descriptor && descriptor.get ? native.reflectApply(descriptor.get, owner, []) : value;
            },
            set(next) {
                if (descriptor && descriptor.set)
                    native.reflectApply(descriptor.set, owner, [next]);
                else
                    value = next;
            },
        };
    }

    // Runs `apply` on every element matching `selector`, now, when the
    // document is parsed and whenever the page adds elements.
    function onElements(selector, apply) {
        const run = () => {
            let elements;
            try {
                elements = document.querySelectorAll(selector);
            } catch (error) {
                return;
            }
            for (const element of elements)
                apply(element);
        };
        run();
        const observer = new native.MutationObserver(run);
        const start = () => observer.observe(document.documentElement, { childList: true, subtree: true, attributes: true });
        if (document.documentElement)
            start();
        else
            document.addEventListener('readystatechange', start, { once: true });
        document.addEventListener('DOMContentLoaded', run, { once: true });
    }

    // Replaces `owner[property]` (a function) with a wrapper that decides
    // per call: `decide(args)` returns undefined to call the original, or a
    // function whose result replaces the call.
    function wrapFunction(owner, property, decide) {
        const original = owner[property];
        if (typeof original !== 'function')
            return;
        owner[property] = new Proxy(original, {
            apply(target, thisArgument, args) {
                const replacement = decide(args);
                if (replacement === undefined)
                    return native.reflectApply(target, thisArgument, args);
                return replacement(target, thisArgument, args);
            },
        });
    }

    // Values a scriptlet may set: a fixed vocabulary and small integers.
    function constantFrom(text) {
        const table = {
            'undefined': undefined,
            'null': null,
            'false': false,
            'true': true,
            'noopFunc': function () {},
            'trueFunc': function () { return true; },
            'falseFunc': function () { return false; },
            'throwFunc': function () { throw new Error(); },
            'emptyStr': '',
            "''": '',
            'emptyArr': [],
            '[]': [],
            'emptyObj': {},
            '{}': {},
            'yes': 'yes',
            'no': 'no',
        };
        if (Object.prototype.hasOwnProperty.call(table, text))
            return { value: table[text] };
        if (/^-?\d+$/.test(text) && Math.abs(Number(text)) <= 0x7FFF)
            return { value: Number(text) };
        return null;
    }

    // abort-on-property-read(chain): reading the property throws, which
    // aborts the script that reads it.
    define('abort-on-property-read', (chain) => {
        if (!chain)
            return;
        silenceAborts();
        onChain(window, chain, (owner, property) => {
            native.defineProperty(owner, property, {
                configurable: true,
                get() { throw abortError(); },
                set() {},
            });
        });
    });

    // abort-on-property-write(chain): assigning the property throws.
    define('abort-on-property-write', (chain) => {
        if (!chain)
            return;
        silenceAborts();
        onChain(window, chain, (owner, property) => {
            native.defineProperty(owner, property, {
                configurable: true,
                get() { return undefined; },
                set() { throw abortError(); },
            });
        });
    });

    // abort-current-script(chain, needle, context): reading or writing the
    // property from a script whose text (inline) or address (external)
    // matches `needle`, and whose address matches `context`, throws.
    define('abort-current-script', (chain, needle, context) => {
        if (!chain)
            return;
        const matchesNeedle = matcher(needle, true);
        const matchesContext = matcher(context, false);
        silenceAborts();
        const fromListedScript = () => {
            const script = document.currentScript;
            if (!(script instanceof HTMLScriptElement))
                return false;
            const text = script.src ? script.src : script.textContent;
            return matchesNeedle.test(text) && matchesContext.test(script.src || '');
        };
        onChain(window, chain, (owner, property) => {
            const store = propertyStore(owner, property);
            native.defineProperty(owner, property, {
                configurable: true,
                get() {
                    if (fromListedScript())
                        throw abortError();
                    return store.get();
                },
                set(value) {
                    if (fromListedScript())
                        throw abortError();
                    store.set(value);
                },
            });
        });
    });

    // abort-on-stack-trace(chain, needle): reading or writing the property
    // throws when the call stack at that moment matches `needle`.
    define('abort-on-stack-trace', (chain, needle) => {
        if (!chain)
            return;
        silenceAborts();
        const matchesStack = matcher(needle, true);
        const calledFromListed = () => matchesStack.test(new Error().stack || '');
        onChain(window, chain, (owner, property) => {
            const store = propertyStore(owner, property);
            native.defineProperty(owner, property, {
                configurable: true,
                get() {
                    if (calledFromListed())
                        throw abortError();
                    return store.get();
                },
                set(value) {
                    if (calledFromListed())
                        throw abortError();
                    store.set(value);
                },
            });
        });
    });

    // set-constant(chain, value): the property always reads as `value` (one
    // of the vocabulary of constantFrom); writes are ignored.
    define('set-constant', (chain, valueText) => {
        if (!chain)
            return;
        const constant = constantFrom(String(valueText));
        if (constant === null)
            return;
        onChain(window, chain, (owner, property) => {
            const descriptor = native.getOwnPropertyDescriptor(owner, property);
            if (descriptor && !descriptor.configurable)
                return;
            native.defineProperty(owner, property, {
                configurable: false,
                enumerable: true,
                get() { return constant.value; },
                set() {},
            });
        });
    });

    // no-window-open-if(needle): window.open with an address matching
    // `needle` ("!" inverts) opens nothing and returns a stand-in window.
    define('no-window-open-if', (needle) => {
        const matchesAddress = matcher(needle, true);
        wrapFunction(window, 'open', (args) => {
            if (!matchesAddress.test(args.length > 0 ? String(args[0]) : ''))
                return undefined;
            return () => {
                const standIn = {
                    closed: false,
                    opener: window,
                    close() { standIn.closed = true; },
                    focus() {},
                    blur() {},
                    postMessage() {},
                    location: { href: '' },
                };
                return standIn;
            };
        });
    });

    // The delay argument of the timer scriptlets: empty = any delay, "N" =
    // exactly N, "!N" = any but N.
    function delayMatcher(text) {
        const raw = text === undefined ? '' : String(text);
        if (raw === '')
            return { any: true, test: () => true };
        const inverted = raw.startsWith('!');
        const wanted = Number(inverted ? raw.slice(1) : raw);
        return { any: false, test: (delay) => ((Number(delay) || 0) === wanted) !== inverted };
    }

    function timerDefuser(timerName) {
        return (needle, delay) => {
            const matchesCode = matcher(needle, true);
            const matchesDelay = delayMatcher(delay);
            if (matchesCode.matchesAll && matchesDelay.any)
                return;
            wrapFunction(window, timerName, (args) => {
                if (!matchesCode.test(textOf(args[0])) || !matchesDelay.test(args[1]))
                    return undefined;
                // A real timer id of a callback that does nothing, so that
                // clearTimeout/clearInterval keep working.
                return (target, thisArgument) => native.reflectApply(target, thisArgument, [function () {}, args[1]]);
            });
        };
    }

    // no-setTimeout-if(needle, delay) / no-setInterval-if(needle, delay):
    // timers whose callback text matches `needle` ("!" inverts) and whose
    // delay matches `delay` do not run their callback.
    define('no-setTimeout-if', timerDefuser('setTimeout'));
    define('no-setInterval-if', timerDefuser('setInterval'));

    function timerBooster(timerName) {
        return (needle, delay, boost) => {
            const matchesCode = matcher(needle, false);
            const wantedDelay = delay === undefined || delay === '' ? 1000 : Number(delay);
            let factor = boost === undefined || boost === '' ? 0.05 : Number(boost);
            if (!Number.isFinite(factor))
                return;
            factor = Math.min(50, Math.max(0.001, factor));
            wrapFunction(window, timerName, (args) => {
                if (!matchesCode.test(textOf(args[0])) || (Number(args[1]) || 0) !== wantedDelay)
                    return undefined;
                return (target, thisArgument) => {
                    const boosted = args.slice();
                    boosted[1] = wantedDelay * factor;
                    return native.reflectApply(target, thisArgument, boosted);
                };
            });
        };
    }

    // nano-setTimeout-booster(needle, delay, boost) / nano-setInterval-booster:
    // a timer whose callback matches `needle` and whose delay is `delay`
    // (1000 when empty) waits `delay * boost` (0.05 when empty) instead.
    define('nano-setTimeout-booster', timerBooster('setTimeout'));
    define('nano-setInterval-booster', timerBooster('setInterval'));

    // addEventListener-defuser(type, needle): listeners for an event type
    // matching `type` whose code matches `needle` are not added.
    define('addEventListener-defuser', (type, needle) => {
        const matchesType = matcher(type, true);
        const matchesCode = matcher(needle, true);
        if (matchesType.matchesAll && matchesCode.matchesAll)
            return;
        wrapFunction(EventTarget.prototype, 'addEventListener', (args) => {
            const listener = args[1];
            const code = listener && typeof listener === 'object' ? textOf(listener.handleEvent) : textOf(listener);
            if (!matchesType.test(args[0]) || !matchesCode.test(code))
                return undefined;
            return () => undefined;
        });
    });

    // Watches the text of nodes called `nodeName` ("script", "#text", ...)
    // as the page adds them, and hands each to `edit`.
    function onNodeText(nodeName, edit) {
        const name = String(nodeName || '').toLowerCase();
        if (name === '')
            return;
        const visit = (node) => {
            if (node.nodeName.toLowerCase() === name)
                edit(node);
            else if (node.nodeType === Node.TEXT_NODE && node.parentNode && node.parentNode.nodeName.toLowerCase() === name)
                edit(node.parentNode);
        };
        const observer = new native.MutationObserver((records) => {
            for (const record of records)
                for (const node of record.addedNodes)
                    visit(node);
        });
        const start = () => {
            const walker = document.createTreeWalker(document.documentElement, NodeFilter.SHOW_ALL);
            for (let node = walker.currentNode; node; node = walker.nextNode())
                visit(node);
            observer.observe(document.documentElement, { childList: true, subtree: true });
        };
        if (document.documentElement)
            start();
        else
            document.addEventListener('readystatechange', start, { once: true });
    }

    // remove-node-text(nodeName, needle): nodes called `nodeName` whose text
    // matches `needle` lose their text (a script so emptied never runs it).
    define('remove-node-text', (nodeName, needle) => {
        const matchesText = matcher(needle, false);
        if (matchesText.matchesAll)
            return;
        onNodeText(nodeName, (node) => {
            if (node.textContent !== '' && matchesText.test(node.textContent))
                node.textContent = '';
        });
    });

    // replace-node-text(nodeName, pattern, replacement): in the text of
    // nodes called `nodeName`, every match of `pattern` becomes `replacement`.
    define('replace-node-text', (nodeName, pattern, replacement) => {
        if (!pattern)
            return;
        const expression = regExpFrom(String(pattern));
        const global = new RegExp(expression.source, expression.flags.includes('g') ? expression.flags : expression.flags + 'g');
        const text = replacement === undefined ? '' : String(replacement);
        onNodeText(nodeName, (node) => {
            const before = node.textContent;
            global.lastIndex = 0;
            if (!global.test(before))
                return;
            global.lastIndex = 0;
            node.textContent = before.replace(global, text);
        });
    });

    // The request-property needles of no-fetch-if and no-xhr-if: blank-
    // separated "key:pattern" pairs, a bare pattern standing for the address.
    function requestMatcher(text) {
        const conditions = [];
        for (const part of String(text || '').split(/\s+/)) {
            if (part === '')
                continue;
            const colon = part.indexOf(':');
            const key = colon > 0 && /^[a-zA-Z]+$/.test(part.slice(0, colon)) ? part.slice(0, colon) : 'url';
            const pattern = key === 'url' && !(colon > 0 && part.slice(0, colon) === 'url') ? part : part.slice(colon + 1);
            conditions.push({ key, test: matcher(pattern, false).test });
        }
        return {
            empty: conditions.length === 0,
            test(details) {
                return conditions.every((condition) => condition.test(details[condition.key] === undefined ? '' : details[condition.key]));
            },
        };
    }

    // no-fetch-if(needles): fetch calls whose request matches every needle
    // resolve at once to an empty response; the network is not used.
    define('no-fetch-if', (needles) => {
        const matchesRequest = requestMatcher(needles);
        if (matchesRequest.empty || typeof window.fetch !== 'function')
            return;
        wrapFunction(window, 'fetch', (args) => {
            const details = fetchDetails(args);
            if (!matchesRequest.test(details))
                return undefined;
            return () => Promise.resolve(new Response('', { status: 200, statusText: 'OK' }));
        });
    });

    // no-xhr-if(needles): an XMLHttpRequest whose method and address match
    // every needle is not sent; it completes with an empty 200 response.
    define('no-xhr-if', (needles) => {
        const matchesRequest = requestMatcher(needles);
        if (matchesRequest.empty)
            return;
        const listed = new WeakSet();
        const prototype = XMLHttpRequest.prototype;
        const open = prototype.open;
        prototype.open = new Proxy(open, {
            apply(target, request, args) {
                if (matchesRequest.test({ method: String(args[0]), url: String(args[1]) }))
                    listed.add(request);
                else
                    listed.delete(request);
                return native.reflectApply(target, request, args);
            },
        });
        prototype.send = new Proxy(prototype.send, {
            apply(target, request, args) {
                if (!listed.has(request))
                    return native.reflectApply(target, request, args);
                const fixed = { readyState: 4, status: 200, statusText: 'OK', response: '', responseText: '', responseURL: '' };
                for (const [key, value] of Object.entries(fixed))
                    native.defineProperty(request, key, { configurable: true, get: () => value });
                setTimeout(() => {
                    for (const type of ['readystatechange', 'load', 'loadend'])
                        request.dispatchEvent(new Event(type));
                }, 0);
                return undefined;
            },
        });
    });

    // noeval-if(needle): eval of code matching `needle` does nothing.
    define('noeval-if', (needle) => {
        const matchesCode = matcher(needle, true);
        wrapFunction(window, 'eval', (args) => (matchesCode.test(String(args[0])) ? () => undefined : undefined));
    });

    // noeval(): eval does nothing.
    define('noeval', () => {
        wrapFunction(window, 'eval', () => () => undefined);
    });

    // nowebrtc(): peer connections cannot be made; pages see a connection
    // object that does nothing.
    define('nowebrtc', () => {
        const StandIn = function () {
            const nothing = () => {};
            const resolved = () => Promise.resolve();
            return {
                close: nothing,
                createDataChannel: () => ({ close: nothing, send: nothing, addEventListener: nothing }),
                createOffer: resolved,
                createAnswer: resolved,
                setLocalDescription: resolved,
                setRemoteDescription: resolved,
                addIceCandidate: resolved,
                addEventListener: nothing,
                removeEventListener: nothing,
            };
        };
        for (const name of ['RTCPeerConnection', 'webkitRTCPeerConnection']) {
            if (window[name] !== undefined)
                window[name] = StandIn;
        }
    });

    // remove-attr(attributes, selector): the attributes ("|"-separated)
    // are removed from the matching elements (by default every element that
    // has one of them), now and as the page changes.
    define('remove-attr', (attributeList, selector) => {
        const attributes = String(attributeList || '').split(/\s*\|\s*/).filter((name) => name !== '');
        if (attributes.length === 0)
            return;
        const target = selector || attributes.map((name) => '[' + CSS.escape(name) + ']').join(',');
        onElements(target, (element) => {
            for (const name of attributes)
                if (element.hasAttribute(name))
                    element.removeAttribute(name);
        });
    });

    // remove-class(classes, selector): the classes ("|"-separated) are
    // removed from the matching elements (by default those that have one).
    define('remove-class', (classList, selector) => {
        const classes = String(classList || '').split(/\s*\|\s*/).filter((name) => name !== '');
        if (classes.length === 0)
            return;
        const target = selector || classes.map((name) => '.' + CSS.escape(name)).join(',');
        onElements(target, (element) => {
            for (const name of classes)
                if (element.classList.contains(name))
                    element.classList.remove(name);
        });
    });

    // set-attr(selector, attribute, value): the matching elements get the
    // attribute with `value` ("", "true", "false", a small integer, or
    // "[other]" to copy the element's attribute `other`).
    define('set-attr', (selector, attribute, value) => {
        if (!selector || !attribute)
            return;
        const text = value === undefined ? '' : String(value);
        const copy = /^\[([^\]]+)\]$/.exec(text);
        if (!copy && text !== '' && text !== 'true' && text !== 'false' && !(/^\d+$/.test(text) && Number(text) <= 0x7FFF))
            return;
        onElements(selector, (element) => {
            const wanted = copy ? element.getAttribute(copy[1]) : text;
            if (wanted !== null && element.getAttribute(attribute) !== wanted)
                element.setAttribute(attribute, wanted);
        });
    });

    // The paths of json-prune: dotted keys, "[]" or "*" standing for every
    // element or member at that level.
    function pathHolds(object, parts) {
        if (parts.length === 0)
            return true;
        if (object === null || typeof object !== 'object')
            return false;
        const [part, ...rest] = parts;
        if (part === '[]' || part === '*')
            return Object.keys(object).some((key) => pathHolds(object[key], rest));
        return Object.prototype.hasOwnProperty.call(object, part) && pathHolds(object[part], rest);
    }

    function prunePath(object, parts) {
        if (object === null || typeof object !== 'object')
            return;
        const [part, ...rest] = parts;
        const keys = part === '[]' || part === '*' ? Object.keys(object) : [part];
        for (const key of keys) {
            if (!Object.prototype.hasOwnProperty.call(object, key))
                continue;
            if (rest.length === 0)
                delete object[key];
            else
                prunePath(object[key], rest);
        }
    }

    // json-prune(prunePaths, neededPaths): objects parsed from JSON (by
    // JSON.parse or Response.json) lose the blank-separated `prunePaths`,
    // but only when they hold every one of `neededPaths`.
    define('json-prune', (prunePaths, neededPaths) => {
        const toPrune = String(prunePaths || '').split(/\s+/).filter((path) => path !== '').map((path) => path.split('.'));
        const needed = String(neededPaths || '').split(/\s+/).filter((path) => path !== '').map((path) => path.split('.'));
        if (toPrune.length === 0)
            return;
        const prune = (object) => {
            if (needed.every((path) => pathHolds(object, path)))
                for (const path of toPrune)
                    prunePath(object, path);
            return object;
        };
        JSON.parse = new Proxy(JSON.parse, {
            apply(target, thisArgument, args) {
                return prune(native.reflectApply(target, thisArgument, args));
            },
        });
        if (typeof Response === 'function') {
            Response.prototype.json = new Proxy(Response.prototype.json, {
                apply(target, thisArgument, args) {
                    return native.reflectApply(target, thisArgument, args).then(prune);
                },
            });
        }
    });

    // Values the storage and cookie scriptlets may write.
    function storableValue(text) {
        const value = text === undefined ? '' : String(text);
        const words = ['', 'undefined', 'null', 'false', 'true', 'yes', 'no', 'on', 'off', 'ok', 'accept', 'accepted',
            'reject', 'rejected', 'allow', 'allowed', 'deny', 'denied', 'hide', 'hidden', 'dismiss', 'dismissed',
            'necessary', 'required', 'essential', 'checked', 'unchecked', 'y', 'n'];
        if (words.includes(value) || (/^\d+$/.test(value) && Number(value) <= 0x7FFF))
            return value;
        if (value === 'emptyArr')
            return '[]';
        if (value === 'emptyObj')
            return '{}';
        return null;
    }

    // set-cookie(name, value, path): sets the cookie (path "/" unless given,
    // "none" for none) when it does not already hold that value.
    define('set-cookie', (name, value, path) => {
        const cookieValue = storableValue(value);
        if (!name || cookieValue === null)
            return;
        const encodedName = encodeURIComponent(name);
        const current = document.cookie.split(/;\s*/).find((pair) => pair.split('=')[0] === encodedName);
        if (current !== undefined && current.slice(encodedName.length + 1) === encodeURIComponent(cookieValue))
            return;
        let cookie = encodedName + '=' + encodeURIComponent(cookieValue);
        const cookiePath = path === undefined || path === '' ? '/' : String(path);
        if (cookiePath !== 'none')
            cookie += '; path=' + (cookiePath === '/' || cookiePath.startsWith('/') ? cookiePath : '/');
        document.cookie = cookie;
    });

    function storageSetter(storageName) {
        return (key, value) => {
            if (!key)
                return;
            let storage;
            try {
                storage = window[storageName];
            } catch (error) {
                return;
            }
            if (value === '$remove$') {
                storage.removeItem(key);
                return;
            }
            const text = storableValue(value);
            if (text !== null)
                storage.setItem(key, text);
        };
    }

    // set-local-storage-item(key, value) / set-session-storage-item: writes
    // the item ("$remove$" removes it).
    define('set-local-storage-item', storageSetter('localStorage'));
    define('set-session-storage-item', storageSetter('sessionStorage'));

    // alert-buster(): window.alert shows nothing.
    define('alert-buster', () => {
        window.alert = function () {};
    });

    // Procedural selectors: a CSS part followed by steps a style sheet
    // cannot express, one call per selector.
    //   :has-text(text) / :-abp-contains(text) / :contains(text)
    //                      keep elements whose text matches (pattern)
    //   :upward(n)         the n-th ancestor; :upward(selector) the closest
    //                      ancestor matching it
    //   :matches-css(property: pattern)  keep elements whose computed
    //                      property matches
    //   :remove()          remove the elements instead of hiding them
    // Steps must come last and at the top level (not inside :has() or
    // :not()); other selectors are left alone.
    function parseProcedural(selector) {
        const names = ['has-text', '-abp-contains', 'contains', 'upward', 'matches-css', 'remove'];
        const steps = [];
        let css = null;
        let depth = 0;
        let i = 0;
        let quote = null;
        while (i < selector.length) {
            const c = selector[i];
            if (quote) {
                if (c === '\\')
                    i += 1;
                else if (c === quote)
                    quote = null;
            } else if (c === '"' || c === "'") {
                quote = c;
            } else if (c === '(' || c === '[') {
                depth += 1;
            } else if (c === ')' || c === ']') {
                depth -= 1;
            } else if (c === ':' && depth === 0) {
                const name = names.find((candidate) => selector.startsWith(candidate + '(', i + 1));
                if (name) {
                    if (css === null)
                        css = selector.slice(0, i).trim();
                    else if (selector.slice(steps.at(-1).end, i).trim() !== '')
                        return null;
                    let level = 1;
                    let j = i + name.length + 2;
                    const start = j;
                    for (; j < selector.length && level > 0; j += 1) {
                        if (selector[j] === '(')
                            level += 1;
                        else if (selector[j] === ')')
                            level -= 1;
                    }
                    if (level !== 0)
                        return null;
                    steps.push({ name, argument: selector.slice(start, j - 1), end: j });
                    i = j;
                    continue;
                }
            }
            i += 1;
        }
        if (steps.length === 0 || selector.slice(steps.at(-1).end).trim() !== '')
            return null;
        return { css: css === '' ? '*' : css, steps };
    }

    function applyStep(elements, step) {
        switch (step.name) {
        case 'has-text':
        case '-abp-contains':
        case 'contains': {
            const matchesText = matcher(step.argument, false);
            return elements.filter((element) => matchesText.test(element.textContent));
        }
        case 'upward': {
            const count = Number(step.argument);
            return elements.map((element) => {
                if (Number.isInteger(count) && count > 0) {
                    let ancestor = element;
                    for (let k = 0; k < count && ancestor; k += 1)
                        ancestor = ancestor.parentElement;
                    return ancestor;
                }
                return element.parentElement ? element.parentElement.closest(step.argument) : null;
            }).filter((element) => element instanceof Element);
        }
        case 'matches-css': {
            const colon = step.argument.indexOf(':');
            if (colon < 0)
                return [];
            const property = step.argument.slice(0, colon).trim();
            const matchesValue = matcher(step.argument.slice(colon + 1).trim(), false);
            return elements.filter((element) => matchesValue.test(getComputedStyle(element).getPropertyValue(property)));
        }
        default:
            return elements;
        }
    }

    define('hide-procedural', (...selectors) => {
        const parsed = selectors.map(parseProcedural).filter((rule) => rule !== null);
        if (parsed.length === 0)
            return;
        let scheduled = false;
        const run = () => {
            scheduled = false;
            for (const rule of parsed) {
                let elements;
                try {
                    elements = Array.from(document.querySelectorAll(rule.css));
                } catch (error) {
                    continue;
                }
                for (const step of rule.steps)
                    elements = applyStep(elements, step);
                const remove = rule.steps.some((step) => step.name === 'remove');
                for (const element of new Set(elements)) {
                    if (remove)
                        element.remove();
                    else if (element.style.getPropertyValue('display') !== 'none')
                        element.style.setProperty('display', 'none', 'important');
                }
            }
        };
        const schedule = () => {
            if (!scheduled) {
                scheduled = true;
                native.reflectApply(native.setTimeout, window, [run, 0]);
            }
        };
        const observer = new native.MutationObserver(schedule);
        const start = () => {
            observer.observe(document.documentElement, { childList: true, subtree: true, characterData: true });
            schedule();
        };
        if (document.documentElement)
            start();
        else
            document.addEventListener('readystatechange', start, { once: true });
        document.addEventListener('DOMContentLoaded', schedule, { once: true });
    });

    // remove-cookie(needle): cookies whose name matches `needle` (all when
    // empty) are removed now, when the page is hidden and before it unloads.
    define('remove-cookie', (needle) => {
        const matchesName = matcher(needle, false);
        const remove = () => {
            const hostParts = location.hostname.split('.');
            for (const pair of document.cookie.split(/;\s*/)) {
                const name = pair.split('=')[0];
                if (name === '')
                    continue;
                let decoded = name;
                try {
                    decoded = decodeURIComponent(name);
                } catch (error) {
                }
                if (!matchesName.test(decoded))
                    continue;
                const expired = name + '=; expires=Thu, 01 Jan 1970 00:00:00 GMT';
                for (const path of ['', '; path=/'])
                    for (let i = 0; i < hostParts.length; ++i) {
                        const domain = hostParts.slice(i).join('.');
                        document.cookie = expired + path + (i === 0 ? '' : '; domain=' + domain);
                        document.cookie = expired + path + '; domain=.' + domain;
                    }
            }
        };
        remove();
        native.reflectApply(native.addEventListener, window, ['beforeunload', remove]);
        native.reflectApply(native.addEventListener, document, ['visibilitychange', () => {
            if (document.visibilityState === 'hidden')
                remove();
        }]);
    });

    // The JSON filters of the response scriptlets: `edit(object)` changes a
    // parsed object in place and says whether it changed anything.
    function jsonPruner(prunePaths, neededPaths) {
        const toPrune = String(prunePaths || '').split(/\s+/).filter((path) => path !== '').map((path) => path.split('.'));
        const needed = String(neededPaths || '').split(/\s+/).filter((path) => path !== '').map((path) => path.split('.'));
        if (toPrune.length === 0)
            return null;
        return (object) => {
            if (!needed.every((path) => pathHolds(object, path)) || !toPrune.some((path) => pathHolds(object, path)))
                return false;
            for (const path of toPrune)
                prunePath(object, path);
            return true;
        };
    }

    // The details of a fetch call for requestMatcher.
    function fetchDetails(args) {
        const details = { url: '', method: 'GET' };
        const input = args[0];
        if (input instanceof Request) {
            details.url = input.url;
            details.method = input.method;
        } else {
            details.url = String(input);
        }
        const init = args[1];
        if (init && typeof init === 'object')
            for (const key of Object.keys(init))
                details[key] = key === 'body' ? textOf(init[key]) : String(init[key]);
        return details;
    }

    // Replaces the text of fetch responses to requests matching `needles`
    // with `rewrite(text)` (null keeps the response as it came).
    function rewriteFetchResponses(needles, rewrite) {
        if (typeof window.fetch !== 'function' || typeof Response !== 'function')
            return;
        const matchesRequest = requestMatcher(needles);
        wrapFunction(window, 'fetch', (args) => {
            if (!matchesRequest.empty && !matchesRequest.test(fetchDetails(args)))
                return undefined;
            return (target, thisArgument) => native.reflectApply(target, thisArgument, args).then((response) =>
                native.reflectApply(native.responseText, response.clone(), []).then((text) => {
                    const rewritten = rewrite(text);
                    if (rewritten === null)
                        return response;
                    const replaced = new Response(rewritten, { status: response.status, statusText: response.statusText, headers: response.headers });
                    for (const property of ['url', 'type', 'redirected'])
                        native.defineProperty(replaced, property, { value: response[property] });
                    return replaced;
                }, () => response));
        });
    }

    // Replaces the text of XMLHttpRequest responses to requests matching
    // `needles` with `rewrite(text)` (null keeps it), for text and JSON
    // response types.
    function rewriteXhrResponses(needles, rewrite) {
        const matchesRequest = requestMatcher(needles);
        const prototype = XMLHttpRequest.prototype;
        const listed = new WeakMap();
        prototype.open = new Proxy(prototype.open, {
            apply(target, request, args) {
                if (matchesRequest.empty || matchesRequest.test({ method: String(args[0]), url: String(args[1]) }))
                    listed.set(request, null);
                else
                    listed.delete(request);
                return native.reflectApply(target, request, args);
            },
        });
        const rewritten = (request) => {
            if (request.readyState !== 4)
                return undefined;
            let cached = listed.get(request);
            if (cached === null) {
                const type = request.responseType;
                const text = type === '' || type === 'text' ? request.responseText : type === 'json' ? JSON.stringify(native.reflectApply(responseGetter, request, [])) : null;
                const result = text === null ? null : rewrite(text);
                cached = { text: result };
                listed.set(request, cached);
            }
            return cached.text === null ? undefined : cached.text;
        };
        const responseGetter = native.getOwnPropertyDescriptor(prototype, 'response').get;
        const responseTextGetter = native.getOwnPropertyDescriptor(prototype, 'responseText').get;
        native.defineProperty(prototype, 'responseText', {
            configurable: true,
            enumerable: true,
            get() {
                const text = listed.has(this) ? rewritten(this) : undefined;
                return text === undefined ? native.reflectApply(responseTextGetter, this, []) : text;
            },
        });
        native.defineProperty(prototype, 'response', {
            configurable: true,
            enumerable: true,
            get() {
                const text = listed.has(this) ? rewritten(this) : undefined;
                if (text === undefined)
                    return native.reflectApply(responseGetter, this, []);
                if (this.responseType === 'json') {
                    try {
                        return native.jsonParse(text);
                    } catch (error) {
                        return null;
                    }
                }
                return text;
            },
        });
    }

    function jsonRewriter(prune) {
        return (text) => {
            let object;
            try {
                object = native.jsonParse(text);
            } catch (error) {
                return null;
            }
            return prune(object) ? JSON.stringify(object) : null;
        };
    }

    // json-prune-fetch-response(prunePaths, neededPaths, "propsToMatch",
    // needles): the JSON of fetch responses to matching requests loses the
    // paths, as json-prune does.
    define('json-prune-fetch-response', (prunePaths, neededPaths, ...rest) => {
        const prune = jsonPruner(prunePaths, neededPaths);
        if (prune !== null)
            rewriteFetchResponses(namedArgument(rest, 'propsToMatch'), jsonRewriter(prune));
    });

    // json-prune-xhr-response(prunePaths, neededPaths, "propsToMatch",
    // needles): the same for XMLHttpRequest responses.
    define('json-prune-xhr-response', (prunePaths, neededPaths, ...rest) => {
        const prune = jsonPruner(prunePaths, neededPaths);
        if (prune !== null)
            rewriteXhrResponses(namedArgument(rest, 'propsToMatch'), jsonRewriter(prune));
    });

    // The value after `name` in trailing "name, value" argument pairs.
    function namedArgument(rest, name) {
        for (let i = 0; i + 1 < rest.length; i += 2)
            if (rest[i] === name)
                return rest[i + 1];
        return '';
    }

    // m3u-prune(needle, urlPattern): in playlists (text starting with
    // "#EXTM3U") fetched from addresses matching `urlPattern`, the lines
    // matching `needle` are removed, each with the address line its tag
    // describes.
    define('m3u-prune', (needle, urlPattern) => {
        const matchesLine = matcher(needle, false);
        if (matchesLine.matchesAll)
            return;
        const prune = (text) => {
            if (!String(text).trimStart().startsWith('#EXTM3U'))
                return null;
            const lines = String(text).split(/\r?\n/);
            const kept = [];
            let changed = false;
            for (let i = 0; i < lines.length; ++i) {
                if (!matchesLine.test(lines[i])) {
                    kept.push(lines[i]);
                    continue;
                }
                changed = true;
                if (lines[i].startsWith('#EXTINF') && i + 1 < lines.length && !lines[i + 1].startsWith('#'))
                    ++i;
            }
            return changed ? kept.join('\n') : null;
        };
        const needles = urlPattern ? String(urlPattern) : '';
        rewriteFetchResponses(needles, prune);
        rewriteXhrResponses(needles, prune);
    });

    // xml-prune(selector, selectorCheck, urlPattern): in XML documents
    // fetched from addresses matching `urlPattern`, the elements matching
    // `selector` (CSS, or "xpath(...)") are removed when the document holds
    // one matching `selectorCheck`.
    define('xml-prune', (selector, selectorCheck, urlPattern) => {
        if (!selector || typeof DOMParser !== 'function')
            return;
        const select = (documentNode, text) => {
            const xpath = /^xpath\((.+)\)$/.exec(text);
            if (!xpath)
                return Array.from(documentNode.querySelectorAll(text));
            const found = documentNode.evaluate(xpath[1], documentNode, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
            const nodes = [];
            for (let i = 0; i < found.snapshotLength; ++i)
                nodes.push(found.snapshotItem(i));
            return nodes;
        };
        const prune = (text) => {
            if (!/^\s*</.test(String(text)))
                return null;
            try {
                const parsed = new DOMParser().parseFromString(String(text), 'text/xml');
                if (parsed.querySelector('parsererror'))
                    return null;
                if (selectorCheck && select(parsed, String(selectorCheck)).length === 0)
                    return null;
                const nodes = select(parsed, String(selector));
                if (nodes.length === 0)
                    return null;
                for (const node of nodes) {
                    if (node.nodeType === Node.ATTRIBUTE_NODE)
                        node.ownerElement.removeAttribute(node.name);
                    else
                        node.remove();
                }
                return new XMLSerializer().serializeToString(parsed);
            } catch (error) {
                return null;
            }
        };
        const needles = urlPattern ? String(urlPattern) : '';
        rewriteFetchResponses(needles, prune);
        rewriteXhrResponses(needles, prune);
    });

    // Stand-ins for the anti-blocker detector scripts: a detector object
    // whose "detected" callbacks never run and whose "not detected" ones do.
    function detectorStandIn() {
        const notDetected = [];
        const standIn = {
            setOption() { return standIn; },
            onDetected() { return standIn; },
            onNotDetected(callback) {
                if (typeof callback === 'function')
                    notDetected.push(callback);
                return standIn;
            },
            check() {
                for (const callback of notDetected.splice(0))
                    native.reflectApply(native.setTimeout, window, [callback, 1]);
                return true;
            },
            emitEvent() { return standIn; },
            clearEvent() {},
        };
        return standIn;
    }

    function lockDetectors(instanceName, className) {
        const instance = detectorStandIn();
        const Constructor = function () { return detectorStandIn(); };
        for (const [name, value] of [[instanceName, instance], [className, Constructor]]) {
            const descriptor = native.getOwnPropertyDescriptor(window, name);
            if (descriptor && !descriptor.configurable)
                continue;
            native.defineProperty(window, name, { configurable: false, enumerable: true, get: () => value, set() {} });
        }
        native.reflectApply(native.setTimeout, window, [() => instance.check(), 1]);
    }

    // nobab() / nofab(): BlockAdBlock and FuckAdBlock detectors never
    // detect anything.
    define('nobab', () => lockDetectors('blockAdBlock', 'BlockAdBlock'));
    define('nofab', () => {
        lockDetectors('fuckAdBlock', 'FuckAdBlock');
        lockDetectors('sniffAdBlock', 'SniffAdBlock');
    });

    // popads-dummy(): the PopAds pop-under script finds its configuration
    // taken and opens nothing.
    define('popads-dummy', () => {
        for (const name of ['PopAds', 'popns']) {
            const descriptor = native.getOwnPropertyDescriptor(window, name);
            if (descriptor && !descriptor.configurable)
                continue;
            native.defineProperty(window, name, { configurable: false, enumerable: true, get: () => ({}), set() {} });
        }
    });

    // popads.net(): scripts reading the PopAds globals are aborted.
    define('popads.net', () => {
        silenceAborts();
        for (const name of ['PopAds', 'popns', '_pop']) {
            const descriptor = native.getOwnPropertyDescriptor(window, name);
            if (descriptor && !descriptor.configurable)
                continue;
            native.defineProperty(window, name, { configurable: true, get() { throw abortError(); }, set() {} });
        }
    });

    // disable-newtab-links(): a click on a link that would open a new tab
    // or window opens nothing.
    define('disable-newtab-links', () => {
        native.reflectApply(native.addEventListener, document, ['click', (event) => {
            const link = event.target instanceof Element ? event.target.closest('a[target], area[target]') : null;
            if (link === null)
                return;
            const target = link.getAttribute('target').toLowerCase();
            if (target === '_self' || target === '_top' || target === '_parent')
                return;
            event.preventDefault();
            event.stopImmediatePropagation();
        }, true]);
    });

    // href-sanitizer(selector, source): links matching `selector` get the
    // real address they wrap: their text (default), another attribute
    // ("[data-url]") or a parameter of their own address ("?url").
    define('href-sanitizer', (selector, source) => {
        if (!selector)
            return;
        const from = source === undefined || source === '' ? 'text' : String(source);
        const addressOf = (element) => {
            let text = null;
            const attribute = /^\[([^\]]+)\]$/.exec(from);
            if (attribute) {
                text = element.getAttribute(attribute[1]);
            } else if (from.startsWith('?')) {
                try {
                    text = new URL(element.href, document.baseURI).searchParams.get(from.slice(1));
                } catch (error) {
                    text = null;
                }
            } else if (from === 'text') {
                text = element.textContent.trim();
            }
            if (!text)
                return null;
            try {
                const address = new URL(text, document.baseURI);
                return address.protocol === 'http:' || address.protocol === 'https:' ? address.href : null;
            } catch (error) {
                return null;
            }
        };
        onElements(selector, (element) => {
            if (!element.hasAttribute('href'))
                return;
            const address = addressOf(element);
            if (address !== null && element.getAttribute('href') !== address)
                element.setAttribute('href', address);
        });
    });

    // window-close-if(needle): a page whose address matches `needle` (any
    // when empty) is closed when it was opened by a script.
    define('window-close-if', (needle) => {
        if (!matcher(needle, false).test(location.href))
            return;
        const close = () => window.close();
        if (document.readyState === 'loading')
            native.reflectApply(native.addEventListener, document, ['DOMContentLoaded', close, { once: true }]);
        else
            close();
    });

    // prevent-canvas(contextType): canvas contexts of a type matching the
    // pattern ("!" inverts; every type when empty) are not created.
    define('prevent-canvas', (contextType) => {
        const matchesType = matcher(contextType, true);
        if (typeof HTMLCanvasElement !== 'function')
            return;
        wrapFunction(HTMLCanvasElement.prototype, 'getContext', (args) => (matchesType.test(String(args[0])) ? () => null : undefined));
    });

    // no-requestAnimationFrame-if(needle): animation frame callbacks whose
    // code matches `needle` ("!" inverts) do not run.
    define('no-requestAnimationFrame-if', (needle) => {
        const matchesCode = matcher(needle, true);
        if (matchesCode.matchesAll || typeof window.requestAnimationFrame !== 'function')
            return;
        wrapFunction(window, 'requestAnimationFrame', (args) => {
            if (!matchesCode.test(textOf(args[0])))
                return undefined;
            return (target, thisArgument) => native.reflectApply(target, thisArgument, [function () {}]);
        });
    });

    for (const call of calls) {
        const body = scriptlets.get(call[0]);
        if (body === undefined)
            continue;
        try {
            body(...call[1]);
        } catch (error) {
            // A scriptlet that cannot act on this page leaves it alone.
        }
    }
})
