import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h, nextTick, ref } from 'vue'
import { Alert, AlertDescription, AlertTitle } from '../src/components/ui/Alert.js'
import { AlertDialog, AlertDialogAction, AlertDialogCancel, AlertDialogContent, AlertDialogDescription, AlertDialogFooter, AlertDialogHeader, AlertDialogTitle } from '../src/components/ui/AlertDialog.js'
import { Avatar, AvatarFallback } from '../src/components/ui/Avatar.js'
import { Badge } from '../src/components/ui/Badge.js'
import { Breadcrumb, BreadcrumbItem, BreadcrumbLink, BreadcrumbList, BreadcrumbPage, BreadcrumbSeparator } from '../src/components/ui/Breadcrumb.js'
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from '../src/components/ui/Collapsible.js'
import { Command, CommandEmpty, CommandGroup, CommandInput, CommandItem, CommandList } from '../src/components/ui/Command.js'
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '../src/components/ui/Dialog.js'
import { Drawer, DrawerContent, DrawerDescription, DrawerTitle } from '../src/components/ui/Drawer.js'
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '../src/components/ui/DropdownMenu.js'
import Input from '../src/components/ui/Input.vue'
import { Label } from '../src/components/ui/Label.js'
import { Popover, PopoverContent, PopoverTrigger } from '../src/components/ui/Popover.js'
import { Progress } from '../src/components/ui/Progress.js'
import { ScrollArea } from '../src/components/ui/ScrollArea.js'
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '../src/components/ui/Select.js'
import { Separator } from '../src/components/ui/Separator.js'
import { Skeleton } from '../src/components/ui/Skeleton.js'
import { Slider } from '../src/components/ui/Slider.js'
import { Switch } from '../src/components/ui/Switch.js'
import { Table, TableBody, TableCell, TableEmpty, TableHead, TableHeader, TableRow } from '../src/components/ui/Table.js'
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../src/components/ui/Tabs.js'
import { ToggleGroup, ToggleGroupItem } from '../src/components/ui/ToggleGroup.js'
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from '../src/components/ui/Tooltip.js'

const text = (t) => () => t

// Each widget composed of its parts as a page would; `open` ones render their floating
// part. A wrong headless part name or a part that swallows its slot shows up here as a
// Vue warning or as missing text.
const compositions = [
  ['alert', () => h(Alert, { variant: 'destructive' }, () => [h(AlertTitle, null, text('Heads up')), h(AlertDescription, null, text('Details'))]), 'Heads up'],
  ['alert dialog', () => h(AlertDialog, { open: true }, () => h(AlertDialogContent, null, () => [
    h(AlertDialogHeader, null, () => [h(AlertDialogTitle, null, text('Delete all?')), h(AlertDialogDescription, null, text('Cannot be undone'))]),
    h(AlertDialogFooter, null, () => [h(AlertDialogCancel, null, text('Cancel')), h(AlertDialogAction, { variant: 'destructive' }, text('Delete'))]),
  ])), 'Delete all?'],
  ['avatar', () => h(Avatar, null, () => h(AvatarFallback, null, text('MK'))), 'MK'],
  ['badge', () => h(Badge, { variant: 'outline' }, text('Admin')), 'Admin'],
  ['breadcrumb', () => h(Breadcrumb, null, () => h(BreadcrumbList, null, () => [
    h(BreadcrumbItem, null, () => h(BreadcrumbLink, { href: '#' }, text('Home'))), h(BreadcrumbSeparator), h(BreadcrumbItem, null, () => h(BreadcrumbPage, null, text('Tools'))),
  ])), 'Tools'],
  ['collapsible', () => h(Collapsible, { open: true }, () => [h(CollapsibleTrigger, null, text('More')), h(CollapsibleContent, null, text('Hidden part'))]), 'Hidden part'],
  ['command', () => h(Command, null, () => [h(CommandInput, { placeholder: 'Search' }), h(CommandList, null, () => [
    h(CommandGroup, { heading: 'Tools' }, () => h(CommandItem, { value: 'backup' }, text('Backup'))), h(CommandEmpty, null, text('No results found.')),
  ])]), 'Backup'],
  ['dialog', () => h(Dialog, { open: true }, () => h(DialogContent, null, () => [h(DialogTitle, null, text('Details')), h(DialogDescription, null, text('All of it'))])), 'All of it'],
  ['drawer', () => h(Drawer, { open: true }, () => h(DrawerContent, { side: 'bottom' }, () => [h(DrawerTitle, null, text('Game settings')), h(DrawerDescription, null, text('Tweaks'))])), 'Game settings'],
  ['dropdown menu', () => h(DropdownMenu, { open: true }, () => [h(DropdownMenuTrigger, null, text('Menu')), h(DropdownMenuContent, null, () => h(DropdownMenuItem, null, text('Rename')))]), 'Rename'],
  ['label', () => h(Label, { for: 'x' }, text('Name')), 'Name'],
  ['popover', () => h(Popover, { open: true }, () => [h(PopoverTrigger, null, text('Open')), h(PopoverContent, null, text('Floating'))]), 'Floating'],
  ['scroll area', () => h(ScrollArea, { class: 'h-10' }, text('Long text')), 'Long text'],
  ['select', () => h(Select, { open: true, modelValue: 'b' }, () => [h(SelectTrigger, null, () => h(SelectValue)), h(SelectContent, null, () => [h(SelectItem, { value: 'a' }, text('Alpha')), h(SelectItem, { value: 'b' }, text('Beta'))])]), 'Alpha'],
  ['separator', () => h('div', [h('span', 'above'), h(Separator), h('span', 'below')]), 'below'],
  ['skeleton', () => h(Skeleton, { class: 'h-4' }, text('…')), '…'],
  ['switch', () => h(Switch, { modelValue: true }), ''],
  ['table', () => h(Table, null, () => [h(TableHeader, null, () => h(TableRow, null, () => h(TableHead, null, text('Name')))), h(TableBody, null, () => [h(TableRow, null, () => h(TableCell, null, text('chrome.exe'))), h(TableEmpty, { colspan: 3 }, text('Nothing'))])]), 'chrome.exe'],
  ['tabs', () => h(Tabs, { defaultValue: 'a' }, () => [h(TabsList, null, () => [h(TabsTrigger, { value: 'a' }, text('First')), h(TabsTrigger, { value: 'b' }, text('Second'))]), h(TabsContent, { value: 'a' }, text('First panel'))]), 'First panel'],
  ['toggle group', () => h(ToggleGroup, { type: 'single', defaultValue: 'x' }, () => [h(ToggleGroupItem, { value: 'x' }, text('X')), h(ToggleGroupItem, { value: 'y', variant: 'outline' }, text('Y'))]), 'Y'],
  ['tooltip', () => h(TooltipProvider, null, () => h(Tooltip, { open: true }, () => [h(TooltipTrigger, null, text('Hover')), h(TooltipContent, null, text('Explained'))])), 'Explained'],
]

// jsdom has no ResizeObserver; the slider's and scroll area's size watchers only need one to exist.
globalThis.ResizeObserver ??= class { observe() {} unobserve() {} disconnect() {} }

describe('widgets', () => {
  let warnings
  beforeEach(() => {
    warnings = []
    vi.spyOn(console, 'warn').mockImplementation((...args) => warnings.push(args.join(' ')))
  })
  afterEach(() => {
    vi.restoreAllMocks()
    document.body.innerHTML = ''
  })

  it.each(compositions)('the %s renders its parts', async (_name, render, shown) => {
    const wrapper = mount(defineComponent({ render }), { attachTo: document.body })
    // Floating parts appear once their position is computed, a few frames later.
    await vi.waitFor(() => expect(document.body.textContent).toContain(shown), { timeout: 2000 })
    expect(warnings).toEqual([])
    wrapper.unmount()
  })

  it('a part keeps its own classes and takes the caller\'s, the later winning', () => {
    const wrapper = mount(() => h(Badge, { class: 'px-4 extra' }, text('Admin')))
    const classes = wrapper.find('span').classes()
    expect(classes).toEqual(expect.arrayContaining(['px-4', 'extra', 'rounded-md']))
    expect(classes).not.toContain('px-2')
  })

  it('the input reports every edit through v-model', async () => {
    const value = ref('fire')
    const wrapper = mount(() => h(Input, { modelValue: value.value, 'onUpdate:modelValue': (v) => { value.value = v }, placeholder: 'Search' }))
    const input = wrapper.find('input')
    expect(input.element.value).toBe('fire')
    expect(input.attributes('placeholder')).toBe('Search')
    await input.setValue('firefox')
    expect(value.value).toBe('firefox')
  })

  it.each([
    ['half', 50, 100, 'translateX(-50%)'],
    ['of another maximum', 3, 4, 'translateX(-25%)'],
    ['above the maximum, full', 150, 100, 'translateX(-0%)'],
    ['below zero, empty', -5, 100, 'translateX(-100%)'],
  ])('the progress bar fills %s', (_name, value, max, transform) => {
    const wrapper = mount(() => h(Progress, { modelValue: value, max }))
    expect(wrapper.find('[data-state]').element.firstElementChild.style.transform).toBe(transform)
  })

  it('the slider draws one thumb per value', async () => {
    const wrapper = mount(() => h(Slider, { modelValue: [20, 80], max: 100 }), { attachTo: document.body })
    await nextTick()
    expect(wrapper.findAll('[role="slider"]').map((t) => t.attributes('aria-valuenow'))).toEqual(['20', '80'])
    wrapper.unmount()
  })

  it('the dialog\'s close button closes it', async () => {
    const open = ref(true)
    const wrapper = mount(() => h(Dialog, { open: open.value, 'onUpdate:open': (v) => { open.value = v } }, () => h(DialogContent, null, () => [h(DialogTitle, null, text('T')), h(DialogDescription, null, text('D'))])), { attachTo: document.body })
    await flushPromises()
    document.querySelector('[aria-label="Close"]').click()
    await flushPromises()
    expect(open.value).toBe(false)
    wrapper.unmount()
  })
})
